/*
 * Turns cells of the screen grid into strings and attributes that tests can compare, and builds
 * the picture of a framed box to compare them with. The row helpers all read through the grid's
 * RowText, whereas the cell helpers go character by character from a given column.
 */
#include "support/screen_text.h"

#include <algorithm>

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

// Unlike CellBytes, the result is UTF-8, so it can hold more bytes than count.
std::string CellText(const platform::CellGrid& grid, int row, int col, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += platform::Cp437ToUtf8(grid.Char(row, col + i));
  return text;
}

// Columns first to last are inclusive: attributes 7, 7, 7 give 7, and 7, 7, 15 give -1.
int SpanAttr(const platform::CellGrid& grid, int row, int first, int last) {
  const int attr = grid.Attr(row, first);
  for (int col = first + 1; col <= last; ++col)
    if (grid.Attr(row, col) != attr) return -1;
  return attr;
}

std::vector<std::string> TrimmedRows(const platform::CellGrid& grid, int first, int last) {
  std::vector<std::string> rows;
  for (int row = first; row <= last; ++row) rows.push_back(TrimmedRow(grid, row));
  return rows;
}

std::vector<std::string> TrimmedLeft(std::vector<std::string> rows) {
  // In a blank row nothing is found, and erasing up to npos empties it.
  for (std::string& row : rows) row.erase(0, row.find_first_not_of(' '));
  return rows;
}

std::vector<std::string> TitledBox(const std::string& title, const std::vector<std::string>& items,
                                   const std::string& clock) {
  // the title and the items are ASCII: one byte a column; the box is as wide as the
  // widest of them
  size_t width = title.size();
  // Title "File" with items "Open" and "Save as" gives width 7: three dashes follow the title, and
  // a clock "12:00" has two before it.
  for (const std::string& item : items) width = std::max(width, item.size());
  std::string top = "╓" + title;
  // Counts columns, not the size of top: each line-drawing character takes three bytes in UTF-8.
  for (size_t i = title.size(); i < width; ++i) top += "─";
  std::vector<std::string> rows = {top + "╖"};
  for (std::string item : items) {
    item.resize(width, ' ');
    rows.push_back("║" + item + "║");
  }
  std::string bottom = "╙";
  // The clock sits at the right end; one wider than the box gets no dashes and makes this row
  // longer than the others.
  for (size_t i = clock.size(); i < width; ++i) bottom += "─";
  rows.push_back(bottom + clock + "╜");
  return rows;
}

std::string ScreenText(const platform::CellGrid& grid) {
  std::string screen;
  for (int row = 1; row <= platform::GridRows; ++row) screen += grid.RowText(row) + "\n";
  return screen;
}

bool ScreenShows(const platform::CellGrid& grid, const std::string& text) {
  // Grid rows count from 1. Each is searched alone, so text running over two rows is not found.
  for (int row = 1; row <= platform::GridRows; ++row)
    if (grid.RowText(row).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace tabulon::testing
