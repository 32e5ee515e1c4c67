#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cell_grid.h"
#include "platform/code_pages.h"

namespace tabulon::ui {

struct ColourSet {
  uint8_t text = 27;
  uint8_t bar = 63;
  uint8_t frame = 31;
  uint8_t accent = 27;
  bool monochrome = false;  // shown with normal, bold, underline and reverse renditions
};

ColourSet ColourSetFor(bool monochrome);

// Frame characters of pop-up boxes (CP437): single horizontal lines, double sides.
inline constexpr uint8_t BoxTopLeft = 214;
inline constexpr uint8_t BoxTopRight = 183;
inline constexpr uint8_t BoxBottomLeft = 211;
inline constexpr uint8_t BoxBottomRight = 189;
inline constexpr uint8_t BoxHorizontal = 196;
inline constexpr uint8_t BoxVertical = 186;

// The drawing primitives over the cell grid, and the Window stack under pop-ups.
class Screen {
 public:
  static constexpr int NominalWindowDepth = 30;

  Screen(platform::CellGrid& grid, ColourSet colours) : grid_(grid), colours_(colours) {}

  platform::CellGrid& grid() { return grid_; }
  const ColourSet& colours() const { return colours_; }
  void SetColours(ColourSet colours) { colours_ = colours; }

  // Writes the bytes into consecutive cells from (row, col); like the display buffer,
  // text past column 80 runs on at column 1 of the next row, and stops at the last cell.
  void PutText(std::string_view text, int row, int col, uint8_t colour);
  // PutText for table bytes: the first `shown` bytes of text, one cell each, shown as the
  // characters of the code page. The bytes after them (the rest of a field the screen
  // cuts) only tell whether a UTF-8 character runs on past the last cell.
  void PutTableText(std::string_view text, size_t shown, int row, int col, uint8_t colour,
                    platform::CodePage page);
  void PutTableText(std::string_view text, int row, int col, uint8_t colour,
                    platform::CodePage page) {
    PutTableText(text, text.size(), row, col, colour, page);
  }
  void PaintColour(int top, int left, int bottom, int right, uint8_t colour);
  void MarkHotLetter(int row, int col);
  void DrawBox(int top, int left, int bottom, int right);
  // The text as one full line at (row, 1), padded or cut to 80 characters, in the frame colour.
  void StatusLine(int row, std::string_view text);
  // The same for a text in a code page (a path and a search text, UTF-8).
  void StatusLine(int row, std::string_view text, platform::CodePage page);
  // Rows 1-24 blank in the bar colour, the legend as the Menu bar on row 1.
  void ScreenFrame(std::string_view legend);

  // Saves the cells of the rectangle that lie on the screen. The stack grows past its
  // nominal 30 entries rather than failing, so pushes and pops always stay paired.
  void SaveWindow(int top, int left, int bottom, int right);
  // Pops the top entry and puts its cells back; does nothing on an empty stack.
  void RestoreWindow();
  int windowDepth() const { return static_cast<int>(windows_.size()); }

  void PlaceCursor(int row, int col) {
    grid_.cursorRow = row;
    grid_.cursorColumn = col;
  }
  void ShowCursor(platform::CursorShape shape) {
    grid_.cursorVisible = true;
    grid_.cursorShape = shape;
  }
  void HideCursor() { grid_.cursorVisible = false; }
  int cursorRow() const { return grid_.cursorRow; }
  int cursorColumn() const { return grid_.cursorColumn; }

 private:
  struct Window {
    int top, left, bottom, right;  // the clipped rectangle
    std::vector<uint8_t> cells;    // character, attribute and code page tag of each cell
  };

  platform::CellGrid& grid_;
  ColourSet colours_;
  std::vector<Window> windows_;
};

// The legend as row 1 shows it: every blank directly before "(" removed.
std::string MenuBarText(std::string_view legend);

}  // namespace tabulon::ui
