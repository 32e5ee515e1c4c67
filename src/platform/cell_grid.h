#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tabulon::platform {

inline constexpr int GridRows = 25;
inline constexpr int GridColumns = 80;
inline constexpr int GridBytes = GridRows * GridColumns * 2;

enum class CursorShape { Underline, Block };

// The display buffer: 80 x 25 cells of (CP437 character, attribute), row after row.
// Cell (row, col), both from 1, lies at byte (row - 1) * 160 + (col - 1) * 2.
class CellGrid {
 public:
  CellGrid();

  // Writes outside the grid are dropped; reads outside it give 0.
  uint8_t Char(int row, int col) const;
  uint8_t Attr(int row, int col) const;
  void Set(int row, int col, uint8_t ch, uint8_t attr);
  void SetChar(int row, int col, uint8_t ch);
  void SetAttr(int row, int col, uint8_t attr);

  // Linear access by cell index 0..1999, as writes run on through the buffer.
  static bool ValidIndex(int cellIndex) {
    return cellIndex >= 0 && cellIndex < GridRows * GridColumns;
  }
  void SetCell(int cellIndex, uint8_t ch, uint8_t attr);
  // A cell of table text: its byte, and beside it the tag of the code page it is shown in
  // (platform/code_pages.h). Every other write makes the cell CP437 again.
  void SetTableCell(int cellIndex, uint8_t ch, uint8_t attr, uint8_t tag);
  uint8_t Tag(int row, int col) const;
  void SetTag(int row, int col, uint8_t tag);
  // The character the cell shows, decoded in its code page.
  char32_t Glyph(int cellIndex) const;

  const std::array<uint8_t, GridBytes>& bytes() const { return cells_; }
  std::array<uint8_t, GridBytes>& bytes() { return cells_; }

  // The row's 80 characters as UTF-8, each cell decoded in its code page (CP437 unless
  // it holds table text), for tests and dumps.
  std::string RowText(int row) const;
  // Every row, numbered, one per line.
  std::string Dump() const;

  // The text cursor, 1-based.
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = false;
  CursorShape cursorShape = CursorShape::Underline;

 private:
  std::array<uint8_t, GridBytes> cells_{};
  std::array<uint8_t, GridRows * GridColumns> tags_{};
};

}  // namespace tabulon::platform
