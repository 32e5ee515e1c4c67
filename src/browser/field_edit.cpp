#include <string>

#include "browser/browser.h"
#include "dbf/record_access.h"
#include "platform/key_codes.h"
#include "ui/edit_line.h"
#include "ui/prompts.h"

namespace tabulon::browser {

Next EditCurrentField(Browser& b, int key) {
  BrowserState& state = b.state;
  dbf::Table& table = b.table;
  const int f = state.currentField;
  if (f < 1 || f > b.fieldCount()) return Next::Wait();

  if (!state.fieldView && ReachesPastEdge(state, table, f) && f > state.firstVisibleField) {
    // Bring more of the cell onto the screen; the current field itself never scrolls off.
    b.ScrollRight();
    b.ShowPage();
  }
  if (!b.LoadCurrentRecord()) return Next::As(KeyTab);

  const Cell cell = CurrentCell(state, table);
  b.screen.PlaceCursor(cell.row, cell.first);
  if (table.field(f).keyField()) {
    ui::MessageBox(b.ui, "Key!", 1);
    b.screen.PlaceCursor(cell.row, cell.first);
  }

  // The bytes the cell shows: displayWidth of them, fewer where the record ends first.
  const std::string before(CellBytes(table, f, table.field(f).displayWidth()));
  if (before.empty()) return Next::As(KeyTab);
  std::string text = before;
  int cursor = 1;
  if (key != KeyEnter) {
    text[0] = static_cast<char>(key);
    cursor = 2;
  }
  const ui::LineEdit edit = ui::EditLine(b.ui, text, cursor);

  if (edit.kept() && edit.edited) {
    std::string edited = edit.text;
    edited.resize(before.size(), ' ');
    PutCellBytes(table, f, edited);
    if (dbf::WriteRecord(table, state.currentRecord) != 0) {
      ui::MessageBox(b.ui, dbf::WriteErrorText(state.currentRecord), 2);
      PutCellBytes(table, f, before);
    }
  }

  if (!state.fieldView && cell.first + static_cast<int>(before.size()) - 1 > ScreenColumns) {
    // The editor's field ran on past the screen's edge over the rows below: draw them again.
    DrawFrame(b.screen, state);
    b.ShowPage();
    b.screen.PaintColour(cell.row, cell.first, cell.row, cell.last, EditedColour);
  } else {
    const int width = state.fieldView ? table.field(f).displayWidth() : cell.last - cell.first + 1;
    std::string shown(CellBytes(table, f, width));
    if (width > 0) shown.resize(static_cast<size_t>(width), ' ');
    b.screen.PutText(shown, cell.row, cell.first, EditedColour);
  }

  if (edit.exitKey == KeyUp || edit.exitKey == KeyPgUp || edit.exitKey == KeyDown ||
      edit.exitKey == KeyPgDn)
    return Next::As(edit.exitKey);
  return Next::As(KeyTab);
}

Next SwitchDeletionFlag(Browser& b) {
  BrowserState& state = b.state;
  dbf::Table& table = b.table;
  if (!b.LoadCurrentRecord() || table.record.empty()) return Next::Wait();

  const char old = table.record[0];
  const bool deleting = old != '*';
  const uint8_t accent = b.ui.colours().accent;
  auto showFlag = [&](char flag, uint8_t colour) {
    if (!state.fieldView)
      b.screen.PutText(std::string(1, flag == '*' ? '*' : GridVertical), state.cursorRow, 1,
                       colour);
  };
  table.record[0] = deleting ? '*' : ' ';
  showFlag(table.record[0], accent);
  if (dbf::WriteRecord(table, state.currentRecord) != 0) {
    ui::MessageBox(b.ui, dbf::WriteErrorText(state.currentRecord), 2);
    table.record[0] = old;
    // The row shows the flag the file was meant to keep.
    showFlag(old, old == '*' ? ListValueColour : accent);
  } else {
    FieldStatusLine(b.context, state.currentRecord, deleting ? "Deleted" : "Active");
  }
  return state.fieldView ? Next::Redisplay() : Next::As(KeyDown);
}

}  // namespace tabulon::browser
