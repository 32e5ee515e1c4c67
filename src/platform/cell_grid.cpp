#include "platform/cell_grid.h"

#include <cstdio>

#include "platform/cp437.h"

namespace tabulon::platform {

namespace {
bool OnGrid(int row, int col) {
  return row >= 1 && row <= GridRows && col >= 1 && col <= GridColumns;
}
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

void CellGrid::Set(int row, int col, uint8_t ch, uint8_t attr) {
  if (!OnGrid(row, col)) return;
  cells_[Offset(row, col)] = ch;
  cells_[Offset(row, col) + 1] = attr;
}

void CellGrid::SetChar(int row, int col, uint8_t ch) {
  if (OnGrid(row, col)) cells_[Offset(row, col)] = ch;
}

void CellGrid::SetAttr(int row, int col, uint8_t attr) {
  if (OnGrid(row, col)) cells_[Offset(row, col) + 1] = attr;
}

void CellGrid::SetCell(int cellIndex, uint8_t ch, uint8_t attr) {
  if (!ValidIndex(cellIndex)) return;
  cells_[cellIndex * 2] = ch;
  cells_[cellIndex * 2 + 1] = attr;
}

std::string CellGrid::RowText(int row) const {
  std::string text;
  for (int col = 1; col <= GridColumns; ++col) {
    uint8_t ch = Char(row, col);
    text += ch == 0 ? std::string(" ") : std::string(Cp437ToUtf8(ch));
  }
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
