#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "browser/browser.h"
#include "dbf/checked_writer.h"
#include "dbf/format.h"
#include "dbf/record_access.h"
#include "dbf/undo.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "ui/edit_line.h"
#include "ui/prompts.h"

namespace tabulon::browser {

bool ChangeInPlace(Browser& b, int64_t recordNumber, int recordOffset, std::string_view bytes,
                   std::string what) {
  dbf::Table& table = b.table;
  dbf::CheckedWriter writer(table, std::move(what));
  dbf::ChangeCheck check = writer.Check(recordNumber);
  if (check == dbf::ChangeCheck::Allowed) {
    // never past the record
    const int64_t room = int64_t{table.header.recordLength()} - recordOffset + 1;
    bytes = bytes.substr(0, static_cast<size_t>(std::clamp<int64_t>(room, 0, bytes.size())));
    check = writer.Write(recordNumber, recordOffset, bytes);
  }
  if (check != dbf::ChangeCheck::Allowed) {
    ui::MessageBox(b.ui, dbf::ChangeCheckText(check, table, recordNumber), 2);
    return false;
  }
  if (std::optional<dbf::UndoStep> step = writer.TakeUndoStep())
    b.shared.undo.Record(std::move(*step));
  return true;
}

std::string RecordWhat(int64_t recordNumber, std::string_view detail) {
  return "Record #:" + platform::MessageNumber(recordNumber) + ", " + std::string(detail);
}

int EditWidth(const dbf::FieldDescriptor& field) {
  const int shown = field.displayWidth();
  return shown >= WidestFormCell ? std::max(shown, field.Length()) : shown;
}

Next EditCurrentField(Browser& b, int key) {
  BrowserState& state = b.state;
  dbf::Table& table = b.table;
  const int f = state.currentField;
  if (f < 1 || f > b.fieldCount()) return Next::Wait();

  // C and M values take typed characters in the table's code page, the others as CP437
  const dbf::FieldDescriptor& field = table.field(f);
  const platform::CodePage page =
      field.type() == 'C' || field.type() == 'M' ? table.codePage : platform::CodePage::Cp437;
  if (key != KeyEnter) {
    // a character the field cannot take starts no edit
    const bool typeable =
        page == platform::CodePage::Cp437
            ? key >= 32 && key <= 126
            : !platform::EncodeCharacter(page, platform::KeyCharacter(b.ui.console(), key)).empty();
    if (!typeable) {
      b.ui.Beep();
      return Next::Wait();
    }
  }

  if (!state.fieldView && ReachesPastEdge(state, table, f) && f > state.firstVisibleField) {
    // Bring more of the cell onto the screen; the current field itself never scrolls off.
    b.ScrollRight();
    b.ShowPage();
  }
  // a record that cannot be read stays the current one, as after any failed write
  if (!b.LoadCurrentRecord()) return Next::Wait();

  const Cell cell = CurrentCell(state, table);
  b.screen.PlaceCursor(cell.row, cell.first);
  if (field.keyField()) {
    ui::MessageBox(b.ui, "Key!", 1);
    b.screen.PlaceCursor(cell.row, cell.first);
  }

  // The bytes the edit covers, fewer where the record ends first; the editor shows the
  // cell's columns and scrolls sideways over the rest.
  const std::string before(CellBytes(table, f, EditWidth(field)));
  if (before.empty()) return Next::As(KeyTab);
  const ui::LineEdit edit = ui::EditLine(b.ui, before, 1,
                                         {.page = page,
                                          .visibleCells = cell.last - cell.first + 1,
                                          .quotedInsert = true,
                                          .endKeys = {KeyTab, KeyCtrlZ},
                                          .firstKey = key == KeyEnter ? 0 : key});
  // Ctrl-Z undoes the edit under way; with nothing typed, the last change written
  const bool undone = edit.exitKey == KeyCtrlZ;

  std::string problem;
  bool failed = false;
  if (edit.kept() && !undone && edit.edited) {
    std::string edited = edit.text;
    edited.resize(before.size(), ' ');
    // only the cell's bytes are written: the rest of the record may have been changed by
    // another program since it was read
    if (ChangeInPlace(b, state.currentRecord, field.recordOffset(), edited,
                      RecordWhat(state.currentRecord, dbf::FieldName(field)))) {
      PutCellBytes(table, f, edited);
      problem = dbf::ValueProblem(field, dbf::FieldBytes(table, f));
      if (!problem.empty()) problem += ": " + dbf::FieldName(field) + " - Ctrl-Z Undoes It";
    } else {
      failed = true;
    }
  }
  PutFieldCell(b.screen, table, f, cell.last - cell.first + 1, cell.row, cell.first, EditedColour);

  if (!problem.empty()) {
    // written as typed, since any bytes must be writable; but said, for two seconds
    b.screen.StatusLine(StatusRow, problem);
    b.ui.Pause(problem, 2);
    if (state.fieldView) FieldStatusLine(b.context, state.currentRecord, StateWord(table));
  }

  if (undone) return edit.edited ? Next::Redisplay() : Next::As(KeyCtrlZ);
  // the cursor stays on the cell that was not written, whatever key ended the edit
  if (failed) return Next::Wait();
  if (edit.exitKey == KeyUp || edit.exitKey == KeyPgUp || edit.exitKey == KeyDown ||
      edit.exitKey == KeyPgDn)
    return Next::As(edit.exitKey);
  return Next::As(KeyTab);
}

Next SwitchDeletionFlag(Browser& b) {
  BrowserState& state = b.state;
  dbf::Table& table = b.table;
  if (!b.LoadCurrentRecord() || table.record.empty()) return Next::Wait();

  // the flag switched is the one the file holds now, not the buffer's copy of it
  const int64_t n = state.currentRecord;
  const std::optional<uint8_t> stored = dbf::ReadDeletionFlag(table, n);
  const char old = stored ? static_cast<char>(*stored) : table.record[0];
  const bool deleting = old != '*';
  const char flag = deleting ? '*' : ' ';
  const uint8_t accent = b.ui.colours().accent;
  auto showFlag = [&](char shown, uint8_t colour) {
    if (!state.fieldView)
      b.screen.PutText(std::string(1, shown == '*' ? '*' : GridVertical), state.cursorRow, 1,
                       colour);
  };
  showFlag(flag, accent);
  if (!stored ||
      !ChangeInPlace(b, n, 1, std::string_view(&flag, 1), RecordWhat(n, "Deletion Flag"))) {
    if (!stored) ui::MessageBox(b.ui, dbf::ReadErrorText(n), 2);
    // The row shows the flag the file was meant to keep, and the cursor stays on it.
    showFlag(old, old == '*' ? ListValueColour : accent);
    return state.fieldView ? Next::Redisplay() : Next::Wait();
  }
  table.record[0] = flag;
  FieldStatusLine(b.context, n, deleting ? "Deleted" : "Active");
  return state.fieldView ? Next::Redisplay() : Next::As(KeyDown);
}

}  // namespace tabulon::browser
