#pragma once

#include <optional>
#include <string>

#include "platform/files.h"
#include "query/count_delete.h"
#include "query/extract_target.h"
#include "query/record_pass.h"

namespace tabulon::query {

inline constexpr const char* ExtractPrompt = "Specify .DBF or File:";
// Row 25 while the name is asked.
inline constexpr const char* ExtractHelp =
    "OUT.DBF: Table  OUT.CSV: CSV With Field Names  Other Names: Fixed-Width Text";
inline constexpr int ExtractHelpRow = 25;
// The name box takes names longer than 8.3.
inline constexpr int ExtractNameWidth = 48;
inline constexpr int FieldListWidth = 76;

struct ExtractContext {
  const QueryContext& query;
  const platform::Files& files;
};

// How an extract ended.
struct ExtractOutcome {
  std::string target;  // the file written
  PassResult pass;
  bool failed = false;  // the target could not be created or written; said in a message
};

// The Alt-E command: the target's name, "Exists, Write Over?", for a text target the
// fields and the line end, for a CSV target the fields, then the condition pass writing
// every matching record (for CSV, every one not marked deleted). A
// target that is the open table itself, under any name, is refused and never touched.
// Nothing when the user cancelled at the name.
std::optional<ExtractOutcome> Extract(const ExtractContext& context);

// The field chooser of a text target: names picked from the list and the list text
// edited, until Esc in the edit box. Returns the field list text.
std::string ChooseFields(ui::Ui& ui, const dbf::Table& table);

}  // namespace tabulon::query
