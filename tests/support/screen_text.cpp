/*
 * Turns grid cells into plain strings and values that tests can compare, on top of the grid's
 * RowText, Char and Attr.
 */
#include "support/screen_text.h"

#include "platform/cp437.h"

namespace tabulon::testing {

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string TrimmedRow(const platform::CellGrid& grid, int row) {
  return TrimRight(grid.RowText(row));
}

std::string CellBytes(const platform::CellGrid& grid, int row, int col, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>(grid.Char(row, col + i));
  return bytes;
}

std::string CellText(const platform::CellGrid& grid, int row, int col, int count) {
  std::string text;
  // One cell may become several UTF-8 bytes, so the result's length is not a column count.
  for (int i = 0; i < count; ++i) text += platform::Cp437ToUtf8(grid.Char(row, col + i));
  return text;
}

int SpanAttr(const platform::CellGrid& grid, int row, int first, int last) {
  const int attr = grid.Attr(row, first);
  // When last is not past first, the loop does not run and the first cell decides.
  for (int col = first + 1; col <= last; ++col)
    if (grid.Attr(row, col) != attr) return -1;
  return attr;
}

std::string ScreenText(const platform::CellGrid& grid) {
  std::string screen;
  for (int row = 1; row <= platform::GridRows; ++row) screen += grid.RowText(row) + "\n";
  return screen;
}

// Rows are searched one at a time, so text that runs on into the next row is not found.
bool ScreenShows(const platform::CellGrid& grid, const std::string& text) {
  for (int row = 1; row <= platform::GridRows; ++row)
    if (grid.RowText(row).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace tabulon::testing
