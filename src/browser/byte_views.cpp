#include <algorithm>
#include <string>

#include "browser/browser.h"
#include "ui/prompts.h"

namespace tabulon::browser {

Next ShowFieldCodes(Browser& b, bool hexadecimal) {
  const BrowserState& state = b.state;
  const int f = state.currentField;
  if (f < 1 || f > b.fieldCount() || !b.LoadCurrentRecord()) return Next::Wait();
  // Exactly what the cell shows, and never a byte past the record's end.
  const Cell cell = CurrentCell(state, b.table);
  const int width = state.fieldView ? b.table.field(f).displayWidth()
                                    : std::max(VisibleWidth(state, b.table, f), 0);
  const std::string_view text = CellBytes(b.table, f, width);
  if (hexadecimal)
    ui::ShowHexCodes(b.ui, text, cell.row, cell.first);
  else
    ui::ShowDecimalCodes(b.ui, text, cell.row, cell.first);
  return state.fieldView ? Next::Redisplay() : Next::Wait();
}

Next ShowFieldOffset(Browser& b) {
  const int f = b.state.currentField;
  if (f < 1 || f > b.fieldCount()) return Next::Wait();
  const dbf::FieldDescriptor& field = b.table.field(f);
  // The offset inside the record: the deletion flag is offset 0, the first field offset 1.
  std::string text = std::to_string(field.recordOffset() - 1);
  if (text.size() < field.lengthByte()) text.resize(field.lengthByte(), ' ');
  // A long field near the right edge: the pop-up moves left so that it ends at the edge,
  // and is cut there when it is wider than the screen.
  const Cell cell = CurrentCell(b.state, b.table);
  int col = cell.first;
  if (col + static_cast<int>(text.size()) - 1 > ScreenColumns)
    col = std::max(1, ScreenColumns + 1 - static_cast<int>(text.size()));
  text.resize(std::min(text.size(), static_cast<size_t>(ScreenColumns + 1 - col)));
  b.screen.SaveWindow(cell.row, col, cell.row, col + static_cast<int>(text.size()));
  b.screen.PutText(text, cell.row, col, b.ui.colours().bar);
  b.ui.WaitKey();
  b.screen.RestoreWindow();
  return Next::Redisplay();
}

}  // namespace tabulon::browser
