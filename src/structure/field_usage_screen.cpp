/*
 * Finds where a field name is used in the tables and index files of a directory and, for a change,
 * writes a value into the fields that match exactly. RunFieldUsage collects the request through
 * AskRequest; a FieldUsageRun then scans the tables of the scope in turn and, when there is no
 * value to write, the index files. Findings go to the column log in the colour of their kind and
 * add to one count. A failed write ends the scan, and the closing count is shown all the same.
 */
#include "structure/field_usage_screen.h"

#include <optional>
#include <vector>

#include "dbf/format.h"
#include "index/index_header.h"
#include "platform/text.h"
#include "query/field_usage.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::structure {

namespace {

constexpr size_t ShortNameLength = 8;
constexpr size_t SetValueWidth = 40;
constexpr int SetValueColumn = 20;
constexpr int TitleRow = 25;

struct Request {
  std::string name;   // the search name
  std::string value;  // empty: nothing is written
  bool allTables = true;
};

// The prompts; nothing when one of them was left with Esc.
std::optional<Request> AskRequest(ui::Ui& ui, bool change, const std::string& lineText,
                                  int fieldWidth) {
  ui::Screen& screen = ui.screen();
  // for an 11-character field name the offered text runs on into the type letter
  const std::string offered = lineText.substr(0, lineText.find(' '));
  // The line's text up to its first blank is offered: "CITY       C   20" gives "CITY". A text
  // without a blank is offered whole, since substr takes npos as the end.
  const ui::InputAnswer name =
      ui::InputBox(ui, "Search For:", offered, screen.cursorRow(), screen.cursorColumn());
  if (name.escaped()) return std::nullopt;
  Request request{platform::TrimRight(name.text), {}, true};
  if (!change) return request;

  const ui::InputAnswer value = ui::InputBox(ui, "Set To:", std::string(SetValueWidth, ' '),
                                             screen.cursorRow(), SetValueColumn);
  if (value.escaped()) return std::nullopt;
  // what lies left of the cursor, blanks typed before it included
  request.value = value.text.substr(0, static_cast<size_t>(value.cursor - 1));
  // With a width of 5, "ABCDEFG" becomes "ABCDE". A width of 0, from a line that is no field line,
  // leaves the value as typed.
  if (fieldWidth > 0 && request.value.size() > static_cast<size_t>(fieldWidth))
    request.value.resize(static_cast<size_t>(fieldWidth));

  const ui::MenuChoice scope = ui::MenuBox(ui, ScopeItems, "Scope Of Change:");
  if (!scope.chosen()) return std::nullopt;
  request.allTables = scope.index == 2;
  return request;
}

class FieldUsageRun {
 public:
  FieldUsageRun(const FieldUsageContext& context, Request request)
      : c_(context), ui_(context.ui), request_(std::move(request)) {}

  void Run();

 private:
  // False when a write failed: the run stops.
  bool ScanTable(const std::string& fileName);
  void ScanIndexFiles();

  const FieldUsageContext& c_;
  ui::Ui& ui_;
  const Request request_;
  // Counts tables and index files together, one for each file logged.
  int found_ = 0;
  int64_t changed_ = 0;
};

void FieldUsageRun::Run() {
  ui::Screen& screen = ui_.screen();
  ui::ResetColumnLog(ui_);
  for (int row = 1; row <= 24; ++row) screen.StatusLine(row, "");
  // the legend's words in the colours their findings get
  screen.PutText("Exact/", 1, 1, ExactColour);
  screen.PutText("Contains/", 1, 7, ContainsColour);
  screen.PutText("Index " + request_.name, 1, 16, IndexColour);

  std::span<const std::string> scope = c_.fileNames;
  if (!request_.allTables) {
    // A tableIndex of 0 wraps to a huge slot here, which is why the next line tests tableIndex as
    // well as the slot. An index outside the list gives an empty scope: no table is scanned, but
    // the end text still appears.
    const auto slot = static_cast<size_t>(c_.tableIndex - 1);
    scope = c_.tableIndex >= 1 && slot < scope.size() ? scope.subspan(slot, 1)
                                                      : std::span<const std::string>();
  }
  bool going = true;
  for (const std::string& fileName : scope) {
    going = ScanTable(fileName);
    if (!going) break;
  }
  // The scope does not limit this step: with no value to write, the whole directory's index files
  // are searched even for "This DBF".
  if (going && request_.value.empty()) ScanIndexFiles();
  ui::PressAnyKey(ui_, FieldUsageEndText(found_, changed_));
}

bool FieldUsageRun::ScanTable(const std::string& fileName) {
  const std::string shortName = ShortName(fileName);
  ui_.screen().StatusLine(TitleRow, shortName);
  ui_.console().Present();
  dbf::Table table;
  table.path = c_.directory + fileName;
  table.watch = c_.watch;
  // a table that may not be written is still looked at; a change of it is refused
  std::optional<platform::File> file = c_.files.OpenForChange(table.path);
  // A table that cannot be opened or read is reported and passed over. These paths return true
  // because false is kept for a failed write, which stops the run.
  if (!file) {
    ui::PressAnyKey(ui_, "Open Error On: " + shortName);
    return true;
  }
  switch (dbf::ReadTableHead(*file, table)) {
    case dbf::HeadResult::Ok:
      break;
    case dbf::HeadResult::HeaderFailure:
      ui::PressAnyKey(ui_, "Read Error On Header: " + shortName);
      return true;
    case dbf::HeadResult::FieldsFailure:
      ui::PressAnyKey(ui_, "Read Error On Fields: " + shortName);
      return true;
    case dbf::HeadResult::Refused:
      ui::PressAnyKey(ui_, dbf::RefusalText(table));
      return true;
  }
  dbf::ComputeLayout(table);
  const FieldUse use = FindFieldUse(table, request_.name);
  if (use.match == FieldMatch::None) return true;
  ui::ColumnLog(ui_, shortName, use.match == FieldMatch::Exact ? ExactColour : ContainsColour);
  ++found_;
  // A table that merely contains the name is logged and counted but not written.
  if (use.match != FieldMatch::Exact || request_.value.empty()) return true;
  // The table takes over the file just for the change; the header was read through the local file.
  table.handle = std::move(*file);
  const query::FieldChangeResult changed =
      query::ChangeFieldValues(ui_, table, use.field, request_.value, c_.undo);
  table.handle.Close();
  // Added before the end is judged, so the writes reported by a pass that failed are still in the
  // final count.
  changed_ += changed.written;
  return changed.end != query::PassEnd::Failed;
}

void FieldUsageRun::ScanIndexFiles() {
  // A directory that cannot be listed ends the search without a message, and an index file with
  // any read error is skipped in the same way.
  const auto entries = c_.files.List(c_.directory, "*.??X");
  if (!entries) return;
  for (const platform::DirectoryEntry& entry : *entries) {
    const index::IndexFileRead read = index::ReadIndexFile(c_.files, c_.directory + entry.name);
    if (read.error != index::IndexReadError::None) continue;
    // the key in capitals, the name as typed
    if (platform::Upper(read.info.key).find(request_.name) == std::string::npos) continue;
    ui::ColumnLog(ui_, ShortName(entry.name), IndexColour);
    ++found_;
  }
}

}  // namespace

FieldUse FindFieldUse(const dbf::Table& table, std::string_view name) {
  // The first field that matches either way decides, even if a later one matches better: with the
  // fields ZIPCODE and ZIP, the name "ZIP" gives Contains and field 1. An empty name is contained
  // in the first field's name.
  for (int i = 1; i <= table.fieldCount(); ++i) {
    const std::string fieldName = dbf::FieldName(table.field(i));
    if (fieldName == name) return {FieldMatch::Exact, i};
    if (fieldName.find(name) != std::string::npos) return {FieldMatch::Contains, i};
  }
  return {};
}

std::string ShortName(std::string_view fileName) {
  // "CUSTOMERS.DBF" gives "CUSTOMER" and "ZIP.DBF" gives "ZIP" with five blanks, so the log's
  // entries are equally wide.
  std::string name = platform::BaseName(fileName);
  name.resize(ShortNameLength, ' ');
  return name;
}

std::string FieldUsageEndText(int found, int64_t changed) {
  return platform::MessageNumber(found) + " Found!, " + std::to_string(changed) +
         " Fields Modified";
}

void RunFieldUsage(const FieldUsageContext& context, bool change, const std::string& lineText,
                   int fieldWidth) {
  std::optional<Request> request = AskRequest(context.ui, change, lineText, fieldWidth);
  if (!request) return;
  FieldUsageRun run(context, std::move(*request));
  run.Run();
}

}  // namespace tabulon::structure
