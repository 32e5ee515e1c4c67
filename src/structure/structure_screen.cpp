#include "structure/structure_screen.h"

#include <optional>
#include <string>
#include <vector>

#include "browser/browse_grid.h"
#include "browser/browser.h"
#include "browser/record_browser.h"
#include "dbf/checked_writer.h"
#include "dbf/code_page.h"
#include "dbf/database_container.h"
#include "dbf/format.h"
#include "dbf/record_access.h"
#include "output/structure_printout.h"
#include "platform/text.h"
#include "structure/field_usage_screen.h"
#include "structure/index_actions.h"
#include "structure/index_screen.h"
#include "ui/menu_box.h"
#include "ui/pick_list.h"
#include "ui/prompts.h"

namespace tabulon::structure {

namespace {

std::string RightAligned(int64_t value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width)
    text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

// Lines count from 1, and fieldCount + 1 is the heading, so indexes start at fieldCount + 2. The
// bounds are tested before the slot is read, and the ">" tells an index from an unused slot.
bool IsIndexLine(const std::vector<std::string>& list, int line, int fieldCount) {
  return line > fieldCount + 1 && line <= static_cast<int>(list.size()) &&
         !list[static_cast<size_t>(line - 1)].empty() &&
         list[static_cast<size_t>(line - 1)][0] == '>';
}

// The index file name of an index line: the text after ">", without the padding blanks.
std::string IndexName(const std::string& line) {
  return platform::TrimRight(line.substr(1));
}

// One visit of the screen: the list it shows and the way out it has taken.
class StructureScreen {
 public:
  StructureScreen(const StructureContext& context, const browser::BrowserStart& start)
      : c_(context),
        ui_(context.shared.ui),
        files_(context.shared.files),
        path_(context.directory + context.tableName),
        start_(start) {}

  StructureExit Run();

 private:
  enum class Loaded { Yes, OpenFailed, ReadFailed };
  Loaded Load();
  // The way out after a failed load: the File list, its directory read again after an
  // open failure.
  static StructureExit LoadFailed(Loaded loaded) {
    return {.kind = StructureExit::Kind::FileList,
            .rescan = loaded == Loaded::OpenFailed,
            .showLoneTable = true};
  }
  std::vector<std::string> VisibleSlots() const;
  IndexLines IndexContext() const {
    return {.ui = ui_,
            .files = files_,
            .table = c_.table,
            .directory = c_.directory,
            .tableName = c_.tableName,
            .longNames = longNames_};
  }
  IndexTable IndexTarget() {
    return {.ui = ui_,
            .files = files_,
            .table = c_.table,
            .longNames = longNames_,
            .stale = c_.shared.staleIndexes};
  }
  void RunExternalEditor();
  void PrintTheStructure();
  void DeleteIndexFile(const std::string& line);
  void Undo();
  // Whether the table file's length differs from the one it had when it was loaded.
  bool Resized() const {
    std::optional<platform::File> file = files_.Open(path_, platform::OpenMode::Read);
    return file && file->Length() != lengthAtLoad_;
  }
  // Enter on line `line`; returns the way out, or nothing to show the screen again.
  std::optional<StructureExit> Open(int line);

  const StructureContext& c_;
  ui::Ui& ui_;
  const platform::Files& files_;
  const std::string path_;  // directory + table name
  browser::BrowserStart start_;
  std::vector<std::string> list_;  // slots 1 .. n + 11 at list_[0 ..]
  std::string languageNote_;       // row 25's note on a language byte of no known value
  int64_t lengthAtLoad_ = -1;      // the table file's length when it was loaded
  std::string undoNote_;           // what the last undo did, on row 25 until the next key
  // the fields' long names from the table's database container; empty for none
  std::vector<std::string> longNames_;
};

// Reads the header and the descriptors, builds the list and finds the indexes.
StructureScreen::Loaded StructureScreen::Load() {
  ui::Ui& ui = ui_;
  dbf::Table& table = c_.table;
  table.handle.Close();
  // a table that may not be written is still inspected
  std::optional<platform::File> file = files_.OpenForChange(path_);
  if (!file) {
    ui::MessageBox(ui, "Open Error On: " + path_, 2);
    return Loaded::OpenFailed;
  }
  table = dbf::Table{};
  table.path = path_;
  const dbf::HeadResult head = dbf::ReadTableHead(*file, table);
  switch (head) {
    case dbf::HeadResult::Ok:
      break;
    case dbf::HeadResult::HeaderFailure:
      ui::MessageBox(ui, "Read Error On Header: " + path_, 2);
      return Loaded::ReadFailed;
    case dbf::HeadResult::FieldsFailure:
      ui::MessageBox(ui, "Read Error On Fields: " + path_, 2);
      return Loaded::ReadFailed;
    case dbf::HeadResult::Refused:
      ui::MessageBox(ui, dbf::RefusalText(table), 2);
      return Loaded::ReadFailed;
  }
  const std::vector<std::string> sizeMessages = dbf::CheckFileSize(*file, table, c_.tableName);
  lengthAtLoad_ = file->Length();
  longNames_ = dbf::ContainerFieldNames(files_, *file, table);
  const std::optional<int64_t> recordsStart = dbf::ShiftedRecordStart(*file, table, lengthAtLoad_);
  file->Close();
  // the writes into the table from here on tell which of its indexes they put out of step
  if (index::StaleIndexes* stale = c_.shared.staleIndexes) {
    table.watch = stale;
    stale->Track(table, longNames_);
  }

  const dbf::TableCodePage found = dbf::FindTableCodePage(files_, path_, table.header);
  table.codePage = found.page;
  languageNote_.clear();
  if (const auto chosen = c_.shared.state.chosenCodePages.find(path_);
      chosen != c_.shared.state.chosenCodePages.end()) {
    table.codePage = chosen->second;
  } else if (!found.unknownCpgPath.empty()) {
    ui::MessageBox(ui, dbf::CodePageWarning(found, table.header), 2);
  } else if (found.unknownLanguageByte) {
    languageNote_ = " " + dbf::CodePageWarning(found, table.header);
  }

  const int n = table.fieldCount();
  list_.assign(static_cast<size_t>(n + 1 + IndexSlots), std::string());
  const int nameWidth = dbf::NameColumnWidth(table);
  for (int i = 1; i <= n; ++i) list_[static_cast<size_t>(i - 1)] = FieldLine(table, i, nameWidth);
  const int sum = dbf::ComputeLayout(table);
  if (!dbf::CheckRecordLength(table, sum))
    ui::MessageBox(ui, dbf::RecordLengthWrongMessage(table, sum), 2);
  else if (recordsStart)
    ui::MessageBox(ui, dbf::RecordsStartMessage(*recordsStart), 2);
  // a file whose size disagrees with its header is reported and still opens
  for (const std::string& message : sizeMessages) ui::MessageBox(ui, message, 2);

  list_[static_cast<size_t>(n)] = "Matching Index:";
  FindMatchingIndexes(IndexContext(), list_, n, start_.startRecord <= 0);
  return Loaded::Yes;
}

// The items the Pick list shows: the slots up to the first empty one.
std::vector<std::string> StructureScreen::VisibleSlots() const {
  std::vector<std::string> items;
  // The heading is set by Load, so even a table with no fields and no indexes yields one item.
  for (const auto& slot : list_) {
    if (slot.empty()) break;
    items.push_back(slot);
  }
  return items;
}

void StructureScreen::RunExternalEditor() {
  std::string program = c_.processes.Environment("TABULON_ZEPHO");
  if (program.empty()) program = "ZEPHO";
  ui_.console().Suspend();
  const platform::RunResult result =
      c_.processes.RunProgram(program, {platform::PathAsArgument(path_)});
  ui_.console().Resume();
  if (result != platform::RunResult::Finished) ui::MessageBox(ui_, "Cannot Start: " + program, 2);
}

// F9: "Show Record?" and the record's number, then the printout of the list.
void StructureScreen::PrintTheStructure() {
  ui::Ui& ui = ui_;
  dbf::Table& table = c_.table;
  int64_t recordNumber = 0;
  std::string answerText;
  if (ui::MenuBox(ui, "Yes,No", "Show Record?").index == 1) {
    dbf::BlankRecord(table);
    const int64_t count = table.header.recordCount();
    const std::string value = RightAligned(count, dbf::RecordNumberDigits);
    bool escaped = false;
    while ((recordNumber < 1 || recordNumber > count) && !escaped) {
      const ui::InputAnswer answer = ui::InputBox(ui, "Rec #", value, 12, 35);
      escaped = answer.escaped();
      answerText = answer.text;
      const int64_t n = platform::ReadNumber(answer.text);
      recordNumber = n >= 1 && n <= count ? n : 0;
    }
    if (escaped) recordNumber = 0;
  }
  if (recordNumber > 0) {
    std::optional<platform::File> file = files_.Open(path_, platform::OpenMode::Read);
    if (!file) {
      ui::MessageBox(ui, "Open Error On: " + path_, 2);
      return;
    }
    table.handle = std::move(*file);
    if (dbf::ReadRecord(table, recordNumber) != 0) {
      ui::MessageBox(ui, dbf::ReadErrorText(recordNumber), 2);
      recordNumber = 0;
    }
  }
  output::PrintStructure(
      {.ui = ui, .files = files_, .printer = c_.shared.printer, .tablePath = path_}, list_, table,
      recordNumber, answerText);
  table.handle.Close();
}

void StructureScreen::DeleteIndexFile(const std::string& line) {
  if (ui::MenuBox(ui_, "Yes,No", "Delete " + c_.directory + line.substr(1) + "?").index != 1)
    return;
  const std::string name = c_.directory + IndexName(line);
  if (files_.Remove(name) != 0) ui::MessageBox(ui_, "Delete Error On: " + name, 2);
}

// Ctrl-Z: the most recent change of the run, in this table or another, as the browser
// undoes it. The screen shows nothing the undo can change, so nothing is loaded again.
void StructureScreen::Undo() {
  // the table is not open here: it is named only for its watch, which learns what the
  // undo writes into it or another table
  const dbf::UndoJournal::Outcome outcome = c_.shared.undo.UndoLast(files_, &c_.table);
  if (outcome.result != dbf::UndoJournal::Result::Undone) ui_.Beep();
  undoNote_ = outcome.text;
  browser::SayNewlyStale(ui_, c_.shared.staleIndexes);
}

std::optional<StructureExit> StructureScreen::Open(int line) {
  const int n = c_.table.fieldCount();
  c_.lastLine = line;
  if (IsIndexLine(list_, line, n)) {
    const std::string name = c_.directory + IndexName(list_[static_cast<size_t>(line - 1)]);
    ShowIndexHeader(ui_, files_, name, [&] { return ComparisonLines(IndexTarget(), name); });
    return std::nullopt;
  }
  if (c_.table.header.recordCount() == 0) {
    if (ui::MenuBox(ui_, "Yes,No", "No Records, Append?").index != 1) {
      start_ = {};
      return std::nullopt;
    }
    const dbf::ChangeCheck appended = dbf::AppendBlankRecord(files_, c_.table);
    if (appended != dbf::ChangeCheck::Allowed) {
      ui::MessageBox(ui_, dbf::ChangeCheckText(appended, c_.table, 1), 2);
      start_ = {};
      return std::nullopt;
    }
  }
  const browser::BrowserExit exit =
      browser::RunBrowser({.shared = c_.shared, .table = c_.table}, start_);
  // a new file in the directory (an extract) is listed, and a table that grew or shrank
  // (append, insert, eradicate, pack, zap) is counted at its new size
  return StructureExit{.kind = StructureExit::Kind::FileList,
                       .rescan = exit.filesChanged || Resized(),
                       .browserEnd = exit.kind};
}

StructureExit StructureScreen::Run() {
  ui::Ui& ui = ui_;
  if (const Loaded loaded = Load(); loaded != Loaded::Yes) return LoadFailed(loaded);
  for (;;) {
    ui::PickOutcome result = ui::PickOutcome::Chose(1);
    if (start_.startRecord <= 0) {
      const ui::ScopedLegend legend(ui, StructureLegend);
      ui.screen().ScreenFrame(ui.currentLegend);
      ui.screen().StatusLine(
          25, undoNote_.empty()
                  ? HeaderSummary(c_.table) + dbf::CodePageSuffix(c_.table.codePage) + languageNote_
                  : undoNote_);
      undoNote_.clear();
      // A table without fields must still show its screen, or declining its append
      // question would ask again at once, forever.
      result = ui::PickList(ui, VisibleSlots(), c_.tableName, c_.lastLine,
                            ui::PickOptions{.showSingleItem = true,
                                            .endKeys = {KeyAltL, KeyAltR, KeyCtrlZ, KeyAltU},
                                            .tableTextItems = c_.table.fieldCount(),
                                            .tableTextColumns = 11,
                                            .tableTextPage = c_.table.codePage});
    }

    switch (result.kind) {
      case ui::PickOutcome::Kind::Chosen:
        if (std::optional<StructureExit> exit = Open(result.item)) return *exit;
        continue;
      case ui::PickOutcome::Kind::Escaped:
        return {.kind = c_.loneTable ? StructureExit::Kind::End : StructureExit::Kind::FileList};
      case ui::PickOutcome::Kind::Key:
        break;
    }

    const int line = result.item;
    const bool indexLine = IsIndexLine(list_, line, c_.table.fieldCount());
    switch (result.key) {
      case KeyF2:
      case KeyF3: {
        const bool fieldLine = line >= 1 && line <= c_.table.fieldCount();
        RunFieldUsage({.ui = ui,
                       .files = files_,
                       .undo = c_.shared.undo,
                       .directory = c_.directory,
                       .fileNames = c_.fileNames,
                       .tableIndex = c_.tableIndex,
                       .watch = c_.shared.staleIndexes},
                      result.key == KeyF3, list_[static_cast<size_t>(line - 1)],
                      fieldLine ? c_.table.field(line).displayWidth() : 0);
        browser::SayNewlyStale(ui, c_.shared.staleIndexes);
        if (const Loaded loaded = Load(); loaded != Loaded::Yes) return LoadFailed(loaded);
        continue;
      }
      case KeyF4:
        return {.kind = StructureExit::Kind::AskPath, .rescan = true};
      case KeyF5:
        RunExternalEditor();
        return {.kind = StructureExit::Kind::FileList, .rescan = true};
      case KeyF9:
        PrintTheStructure();
        continue;
      case KeyCtrlZ:
      case KeyAltU:
        Undo();
        continue;
      case KeyAltL:
        if (browser::ChooseCodePage(ui, c_.table, c_.shared.state)) languageNote_.clear();
        continue;
      case KeyDel:
        if (indexLine) {
          DeleteIndexFile(list_[static_cast<size_t>(line - 1)]);
          if (const Loaded loaded = Load(); loaded != Loaded::Yes) return LoadFailed(loaded);
          continue;
        }
        break;
      case KeyAltR:
        if (indexLine) {
          c_.lastLine = line;  // the bar stays on the index line
          ReindexFromTable(IndexTarget(),
                           c_.directory + IndexName(list_[static_cast<size_t>(line - 1)]));
          continue;
        }
        break;
      case KeyIns:
        if (indexLine) {
          IndexSearch(IndexContext(), list_, line);
          continue;
        }
        break;
      default:
        break;
    }
    // any other key opens the legend as the Pick list's "Options:" menu
    ui.StuffF1();
  }
}

}  // namespace

std::string FieldLine(const dbf::Table& table, int i, int nameWidth) {
  const dbf::FieldDescriptor& field = table.field(i);
  std::string line = dbf::ListedName(table, i, nameWidth);
  line += static_cast<char>(field.type());
  line += RightAligned(field.Length(), 5);
  if (field.type() != 'C' && field.decimalsByte() > 0)
    line += RightAligned(field.decimalsByte(), 3);
  return line;
}

// MessageNumber brings its own leading blank, which is why "Length" is followed by none: 12
// records of 85 bytes read "12 Records Length 85 , Fields: 5".
std::string HeaderSummary(const dbf::Table& table) {
  return "Updated: " + dbf::DateDisplay(table.header) + ", " +
         std::to_string(table.header.recordCount()) + " Records Length" +
         platform::MessageNumber(table.header.recordLength()) +
         " , Fields: " + std::to_string(table.fieldCount());
}

// Each call is a new visit with its own list; what must outlast it, such as the table and the last
// line, lives in the context.
StructureExit RunStructureScreen(const StructureContext& context,
                                 const browser::BrowserStart& start) {
  StructureScreen screen(context, start);
  return screen.Run();
}

}  // namespace tabulon::structure
