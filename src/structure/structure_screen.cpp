#include "structure/structure_screen.h"

#include <cstdio>
#include <string>
#include <vector>

#include "browser/record_browser.h"
#include "dbf/format.h"
#include "dbf/record_access.h"
#include "index/index_header.h"
#include "index/matching_index.h"
#include "ui/menu_box.h"
#include "ui/pick_list.h"
#include "ui/prompts.h"

namespace tabulon::structure {

namespace {

using shell::Next;
using shell::Session;

constexpr int IndexSlots = 10;

std::string RightAligned(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width)
    text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

bool IsIndexLine(const std::vector<std::string>& list, int line, int fieldCount) {
  return line > fieldCount + 1 && line <= static_cast<int>(list.size()) &&
         !list[static_cast<size_t>(line - 1)].empty() &&
         list[static_cast<size_t>(line - 1)][0] == '>';
}

// The index file name of an index line: the text after ">", without the padding blanks.
std::string IndexName(const std::string& line) {
  return ui::TrimRight(line.substr(1));
}

enum class LoadResult { Loaded, Failed };

// Steps 2-7: read the header and descriptors, build the list, find the indexes.
LoadResult Load(Session& session, std::vector<std::string>& list) {
  ui::Ui& ui = session.ui;
  dbf::Table& table = session.table;
  table.handle.Close();
  int error = 0;
  auto file = session.files.Open(session.selectedFile, platform::OpenMode::ReadWrite, &error);
  if (!file) {
    ui::MessageBox(ui, "Open Error On: " + session.selectedFile, 2);
    session.rescanNeeded = true;
    return LoadResult::Failed;
  }
  table = dbf::Table{};
  table.path = session.selectedFile;
  dbf::HeadResult head = dbf::ReadTableHead(*file, table);
  file->Close();
  switch (head) {
    case dbf::HeadResult::Ok:
      break;
    case dbf::HeadResult::HeaderFailure:
      ui::MessageBox(ui, "Read Error On Header: " + session.selectedFile, 2);
      return LoadResult::Failed;
    case dbf::HeadResult::FieldsFailure:
      ui::MessageBox(ui, "Read Error On Fields: " + session.selectedFile, 2);
      return LoadResult::Failed;
    case dbf::HeadResult::Refused:
      ui::MessageBox(ui, dbf::RefusalText(table), 2);
      return LoadResult::Failed;
  }

  const int n = table.fieldCount();
  list.assign(static_cast<size_t>(n + 1 + IndexSlots), std::string());
  for (int i = 1; i <= n; ++i) list[static_cast<size_t>(i - 1)] = FieldLine(table.field(i));
  int sum = dbf::ComputeLayout(table);
  if (!dbf::CheckRecordLength(table, sum)) ui::MessageBox(ui, dbf::RecordLengthWrongText, 2);

  list[static_cast<size_t>(n)] = "Matching Index:";
  index::FindMatchingIndexes(session, list, n);
  return LoadResult::Loaded;
}

// The items the Pick list shows: the slots up to the first empty one.
std::vector<std::string> VisibleSlots(const std::vector<std::string>& list) {
  std::vector<std::string> items;
  for (const auto& slot : list) {
    if (slot.empty()) break;
    items.push_back(slot);
  }
  return items;
}

void RunExternalEditor(Session& session) {
  std::string program = session.processes.Environment("TABULON_ZEPHO");
  if (program.empty()) program = "ZEPHO";
  session.ui.console().Suspend();
  platform::RunResult result = session.processes.RunProgram(program, {session.selectedFile});
  session.ui.console().Resume();
  if (result != platform::RunResult::Finished)
    ui::MessageBox(session.ui, "Cannot Start: " + program, 2);
}

}  // namespace

std::string FieldLine(const dbf::FieldDescriptor& field) {
  std::string line = dbf::DisplayName(field);
  line += static_cast<char>(field.type());
  line += RightAligned(field.Length(), 5);
  if (field.type() != 'C' && field.decimalsByte() > 0)
    line += RightAligned(field.decimalsByte(), 3);
  return line;
}

std::string HeaderSummary(const dbf::Table& table) {
  return "Updated: " + dbf::DateDisplay(table.header) + ", " +
         std::to_string(table.header.recordCount()) + " Records Length" +
         ui::MessageNumber(table.header.recordLength()) +
         " , Fields: " + std::to_string(table.fieldCount());
}

int AppendFirstRecord(Session& session) {
  dbf::Table& table = session.table;
  int error = 0;
  auto file = session.files.Open(session.selectedFile, platform::OpenMode::ReadWrite, &error);
  if (!file) return error ? error : -1;
  const int64_t at = table.header.headerLength();
  const int64_t length = table.header.recordLength();
  const int64_t oldLength = file->Length();
  if (oldLength < 0) return static_cast<int>(-oldLength);
  if (oldLength > at + 1) return AppendRefused;
  if (oldLength == at + 1) {
    uint8_t last = 0;
    int64_t got = file->ReadAt(at, &last, 1);
    if (got < 0) return static_cast<int>(-got);
    if (last != dbf::EndOfFileMarker) return AppendRefused;
  }

  // what the record will cover (an end-of-file marker, perhaps), to put back on failure
  std::string old(static_cast<size_t>(length), '\0');
  int64_t got = file->ReadAt(at, old.data(), length);
  old.resize(got > 0 ? static_cast<size_t>(got) : 0);

  std::string blanks(static_cast<size_t>(length), ' ');
  int64_t put = file->WriteAt(at, blanks.data(), length);
  int result = put == length ? 0 : (put < 0 ? static_cast<int>(-put) : -1);
  if (result == 0) {
    uint8_t count[4] = {1, 0, 0, 0};
    int64_t countPut = file->WriteAt(4, count, 4);
    if (countPut != 4) result = countPut < 0 ? static_cast<int>(-countPut) : -1;
  }
  if (result != 0) {
    if (!old.empty()) file->WriteAt(at, old.data(), static_cast<int64_t>(old.size()));
    file->Truncate(oldLength);
    return result;
  }
  table.header.SetRecordCount(1);
  return 0;
}

Next RunStructureScreen(Session& session) {
  ui::Ui& ui = session.ui;
  const std::string name = session.fileNames[static_cast<size_t>(session.selectedIndex - 1)];
  session.selectedFile = session.dbfPath + name;
  session.currentTableIndex = session.selectedIndex;

  std::vector<std::string> list;
  bool load = true;
  for (;;) {
    if (load) {
      load = false;
      if (Load(session, list) == LoadResult::Failed) {
        // A lone table that cannot be loaded would be chosen again at once; have the
        // list drawn instead, as after Left or Right.
        ui.lastKey = 75;
        return Next::ReturnToList;
      }
    }
    const int n = session.table.fieldCount();

    int result;
    if (session.startRecord > 0) {
      result = 1;
    } else {
      std::string previousLegend = ui.currentLegend;
      ui.currentLegend = StructureLegend;
      ui.screen().ScreenFrame(ui.currentLegend);
      ui.screen().StatusLine(25, HeaderSummary(session.table));
      std::vector<std::string> items = VisibleSlots(list);
      // A one-item list would be chosen at once; a table without fields must still show
      // its screen, or declining its append question would ask again at once, forever.
      if (items.size() == 1) ui.lastKey = 75;
      result = ui::PickList(ui, items, name, session.structureLastLine);
      ui.currentLegend = previousLegend;
    }

    if (result < -2) {
      const int line = -2 - result;
      switch (-static_cast<int>(ui.lastKey)) {
        case KeyF4:
          session.rescanNeeded = true;
          return Next::AskPath;
        case KeyF5:
          RunExternalEditor(session);
          session.rescanNeeded = true;
          return Next::ReturnToList;
        case KeyDel:
          if (IsIndexLine(list, line, n)) {
            const std::string& text = list[static_cast<size_t>(line - 1)];
            if (ui::MenuBox(ui, "Yes,No", "Delete " + session.dbfPath + text.substr(1) + "?") == 1)
              session.files.Remove(session.dbfPath + IndexName(text));
            load = true;
            continue;
          }
          break;
        case KeyIns:
          if (IsIndexLine(list, line, n)) {
            index::IndexSearch(session, list, line);
            continue;
          }
          break;
        default:
          break;
      }
      ui.StuffKey(std::string("\0;", 2));
      continue;
    }

    if (result >= 1) {
      session.structureLastLine = result;
      if (IsIndexLine(list, result, n)) {
        index::ShowIndexHeader(ui, session.files,
                               session.dbfPath + IndexName(list[static_cast<size_t>(result - 1)]));
        continue;
      }
      if (session.table.header.recordCount() == 0) {
        if (ui::MenuBox(ui, "Yes,No", "No Records, Append?") != 1) {
          session.startRecord = 0;
          continue;
        }
        if (int appended = AppendFirstRecord(session); appended != 0) {
          ui::MessageBox(ui, appended == AppendRefused ? AppendRefusedText : dbf::WriteErrorText(1),
                         2);
          session.startRecord = 0;
          continue;
        }
      }
      browser::RunBrowser(session);
      return Next::ReturnToList;
    }

    // Esc
    return session.fileCount > 1 ? Next::ReturnToList : Next::End;
  }
}

}  // namespace tabulon::structure
