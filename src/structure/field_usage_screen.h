#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dbf/table.h"
#include "dbf/undo.h"
#include "platform/files.h"
#include "ui/ui.h"

namespace tabulon::structure {

// The results screen's colours, fixed on colour and monochrome screens alike.
inline constexpr uint8_t ExactColour = 30;
inline constexpr uint8_t ContainsColour = 31;
inline constexpr uint8_t IndexColour = 29;
inline constexpr const char* ScopeItems = "This DBF,All DBF's";

struct FieldUsageContext {
  ui::Ui& ui;
  const platform::Files& files;
  dbf::UndoJournal& undo;                  // F3's writes are undone like any other change
  const std::string& directory;            // empty, or ending in "/"
  std::span<const std::string> fileNames;  // the listed tables: the scope "All DBF's"
  int tableIndex = 0;                      // the current table's slot, from 1: "This DBF"
  dbf::WriteWatch* watch = nullptr;        // told of the writes into every table
};

enum class FieldMatch { None, Exact, Contains };
struct FieldUse {
  FieldMatch match = FieldMatch::None;
  int field = 0;  // the first field, in descriptor order, that matches either way
};
// How the table's field names meet the name, compared case-sensitively.
FieldUse FindFieldUse(const dbf::Table& table, std::string_view name);

// A file name's part before its first ".", padded with blanks or cut to 8 characters.
std::string ShortName(std::string_view fileName);

// " 3 Found!, 120 Fields Modified"
std::string FieldUsageEndText(int found, int64_t changed);

// F2 (change false) and F3 of the Structure screen on the highlighted line's text:
// the dialogue, then the tables of the scope listed by the first field whose name is the
// search name (30) or contains it (31), the value written in the tables of the first kind,
// the index files whose key mentions the name (29) when nothing is written, and the count.
// fieldWidth: the displayWidth of the field on a field line, 0 on any other line.
void RunFieldUsage(const FieldUsageContext& context, bool change, const std::string& lineText,
                   int fieldWidth);

}  // namespace tabulon::structure
