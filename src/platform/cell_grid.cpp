/*
 * Keeps the screen as two arrays in step: character and attribute pairs in one, a code page tag
 * for each cell in the other. The writing methods check the position and then update both arrays
 * as needed. Glyph joins byte and tag into the character shown, and RowText and Dump build their
 * text from it.
 */
#include "platform/cell_grid.h"

#include <array>
#include <cstdio>

#include "platform/code_pages.h"
#include "platform/cp437.h"

namespace tabulon::platform {

namespace {
bool OnGrid(int row, int col) {
  return row >= 1 && row <= GridRows && col >= 1 && col <= GridColumns;
}
// Row 2, column 3 gives 160 + 4 = 164, and half of that, 82, is the same cell's index in the tags.
int Offset(int row, int col) {
  return (row - 1) * GridColumns * 2 + (col - 1) * 2;
}
}  // namespace

CellGrid::CellGrid() {
  for (int i = 0; i < GridBytes; i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = 7;
  }
}

uint8_t CellGrid::Char(int row, int col) const {
  return OnGrid(row, col) ? cells_[Offset(row, col)] : 0;
}

uint8_t CellGrid::Attr(int row, int col) const {
  return OnGrid(row, col) ? cells_[Offset(row, col) + 1] : 0;
}

// The tag goes back to 0 with the new byte, which would otherwise be decoded in the code page of
// the table text that stood here.
void CellGrid::Set(int row, int col, uint8_t ch, uint8_t attr) {
  if (!OnGrid(row, col)) return;
  cells_[Offset(row, col)] = ch;
  cells_[Offset(row, col) + 1] = attr;
  tags_[Offset(row, col) / 2] = 0;
}

void CellGrid::SetChar(int row, int col, uint8_t ch) {
  if (!OnGrid(row, col)) return;
  cells_[Offset(row, col)] = ch;
  tags_[Offset(row, col) / 2] = 0;
}

// The tag stays, so recolouring a cell of table text does not change the character it shows.
void CellGrid::SetAttr(int row, int col, uint8_t attr) {
  if (OnGrid(row, col)) cells_[Offset(row, col) + 1] = attr;
}

void CellGrid::SetCell(int cellIndex, uint8_t ch, uint8_t attr) {
  if (!ValidIndex(cellIndex)) return;
  cells_[cellIndex * 2] = ch;
  cells_[cellIndex * 2 + 1] = attr;
  tags_[cellIndex] = 0;
}

void CellGrid::SetTableCell(int cellIndex, uint8_t ch, uint8_t attr, uint8_t tag) {
  if (!ValidIndex(cellIndex)) return;
  cells_[cellIndex * 2] = ch;
  cells_[cellIndex * 2 + 1] = attr;
  tags_[cellIndex] = tag;
}

uint8_t CellGrid::Tag(int row, int col) const {
  return OnGrid(row, col) ? tags_[Offset(row, col) / 2] : 0;
}

void CellGrid::SetTag(int row, int col, uint8_t tag) {
  if (OnGrid(row, col)) tags_[Offset(row, col) / 2] = tag;
}

char32_t CellGrid::Glyph(int cellIndex) const {
  if (!ValidIndex(cellIndex)) return U' ';
  const uint8_t ch = cells_[cellIndex * 2];
  if (tags_[cellIndex] == 0) return ch == 0 ? U' ' : Cp437ToUnicode(ch);
  // a UTF-8 character takes at most 4 cells
  std::array<uint8_t, 4> bytes{};
  std::array<uint8_t, 4> tags{};
  size_t n = 0;
  // The look-ahead stops at the end of the grid, not of the row: cell 1998 collects two bytes, and
  // a valid index gives at least one.
  for (; n < bytes.size() && ValidIndex(cellIndex + static_cast<int>(n)); ++n) {
    bytes[n] = cells_[(cellIndex + static_cast<int>(n)) * 2];
    tags[n] = tags_[cellIndex + static_cast<int>(n)];
  }
  return CellGlyph(std::span(bytes.data(), n), std::span(tags.data(), n));
}

std::string CellGrid::RowText(int row) const {
  std::string text;
  // A row outside the grid still gives 80 blanks, so its width matches that of a real row.
  if (row < 1 || row > GridRows) return std::string(GridColumns, ' ');
  for (int col = 1; col <= GridColumns; ++col)
    text += EncodeUtf8(Glyph((row - 1) * GridColumns + (col - 1)));
  return text;
}

std::string CellGrid::Dump() const {
  std::string text;
  for (int row = 1; row <= GridRows; ++row) {
    char number[8];
    std::snprintf(number, sizeof number, "%2d|", row);
    text += number;
    text += RowText(row);
    text += "|\n";
  }
  return text;
}

}  // namespace tabulon::platform
