/*
 * Draws text, boxes and status lines into the character grid and keeps a stack of saved rectangles
 * for boxes that open over one another. Rows and columns count from 1, and each cell has a
 * character, a colour and a code page tag. A caller saves the rectangle with SaveWindow, draws
 * over it and calls RestoreWindow, which undoes the latest save, so boxes have to close in the
 * reverse order of opening.
 */
#include "ui/screen.h"

#include <algorithm>
#include <string>

namespace tabulon::ui {

// The values are matched by position, so their order has to follow ColourSet's own.
ColourSet ColourSetFor(bool monochrome) {
  if (monochrome) return ColourSet{7, 24, 15, 27, true};
  return ColourSet{27, 63, 31, 27, false};
}

// Works on a running cell index, so text past the right edge continues on the next row and stops
// only at the end of the grid; callers cut it to the width they want.
void Screen::PutText(std::string_view text, int row, int col, uint8_t colour) {
  int cell = (row - 1) * platform::GridColumns + (col - 1);
  for (char c : text) {
    if (cell >= platform::GridRows * platform::GridColumns) break;
    grid_.SetCell(cell, static_cast<uint8_t>(c), colour);
    ++cell;
  }
}

void Screen::PutTableText(std::string_view text, size_t shown, int row, int col, uint8_t colour,
                          platform::CodePage page) {
  shown = std::min(shown, text.size());
  if (page == platform::CodePage::Cp437) {
    PutText(text.substr(0, shown), row, col, colour);
    return;
  }
  // CellTags is given the uncut text along with the number of cells; one tag is read for each cell
  // shown.
  const std::vector<uint8_t> tags = platform::CellTags(text, shown, page);
  int cell = (row - 1) * platform::GridColumns + (col - 1);
  for (size_t i = 0; i < shown; ++i, ++cell) {
    if (cell >= platform::GridRows * platform::GridColumns) break;
    grid_.SetTableCell(cell, static_cast<uint8_t>(text[i]), colour, tags[i]);
  }
}

// Changes colours only, leaving the characters; parts outside the grid are skipped.
void Screen::PaintColour(int top, int left, int bottom, int right, uint8_t colour) {
  for (int row = std::max(top, 1); row <= std::min(bottom, platform::GridRows); ++row)
    for (int col = std::max(left, 1); col <= std::min(right, platform::GridColumns); ++col)
      grid_.SetAttr(row, col, colour);
}

// Keeps the background, the high four bits, and sets the foreground to 12: colour 27 (16 + 11)
// becomes 28.
void Screen::MarkHotLetter(int row, int col) {
  grid_.SetAttr(row, col, static_cast<uint8_t>((grid_.Attr(row, col) / 16) * 16 + 12));
}

// Blanks the inside as well. Corners are tested before edges, because a corner cell also lies on
// an edge row.
void Screen::DrawBox(int top, int left, int bottom, int right) {
  const uint8_t colour = colours_.frame;
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      uint8_t ch = ' ';
      bool edgeRow = row == top || row == bottom;
      if (row == top && col == left)
        ch = BoxTopLeft;
      else if (row == top && col == right)
        ch = BoxTopRight;
      else if (row == bottom && col == left)
        ch = BoxBottomLeft;
      else if (row == bottom && col == right)
        ch = BoxBottomRight;
      else if (edgeRow)
        ch = BoxHorizontal;
      else if (col == left || col == right)
        ch = BoxVertical;
      grid_.Set(row, col, ch, colour);
    }
  }
}

void Screen::StatusLine(int row, std::string_view text) {
  std::string line(text.substr(0, platform::GridColumns));
  line.resize(platform::GridColumns, ' ');
  for (int col = 1; col <= platform::GridColumns; ++col)
    grid_.Set(row, col, static_cast<uint8_t>(line[col - 1]), colours_.frame);
}

void Screen::StatusLine(int row, std::string_view text, platform::CodePage page) {
  std::string line(text);
  // Pads but does not cut, so that PutTableText receives the whole text and limits the cells
  // itself.
  if (line.size() < platform::GridColumns) line.resize(platform::GridColumns, ' ');
  PutTableText(line, platform::GridColumns, row, 1, colours_.frame, page);
}

// The fill covers row 1 too, so the menu bar has to be written after it; row 25 is left as it is.
void Screen::ScreenFrame(std::string_view legend) {
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= platform::GridColumns; ++col) grid_.Set(row, col, ' ', colours_.bar);
  StatusLine(1, MenuBarText(legend));
}

void Screen::SaveWindow(int top, int left, int bottom, int right) {
  // The clamped bounds are stored, so RestoreWindow walks the same cells in the same order. A box
  // saved from column 0 is kept from column 1.
  Window w{std::max(top, 1),
           std::max(left, 1),
           std::min(bottom, platform::GridRows),
           std::min(right, platform::GridColumns),
           {}};
  for (int row = w.top; row <= w.bottom; ++row) {
    for (int col = w.left; col <= w.right; ++col) {
      w.cells.push_back(grid_.Char(row, col));
      w.cells.push_back(grid_.Attr(row, col));
      w.cells.push_back(grid_.Tag(row, col));
    }
  }
  windows_.push_back(std::move(w));
}

void Screen::RestoreWindow() {
  if (windows_.empty()) return;
  const Window& w = windows_.back();
  size_t i = 0;
  for (int row = w.top; row <= w.bottom; ++row) {
    for (int col = w.left; col <= w.right; ++col) {
      grid_.Set(row, col, w.cells[i], w.cells[i + 1]);
      // Set last, so that the saved tag stands whatever Set does to the cell's tag.
      grid_.SetTag(row, col, w.cells[i + 2]);
      i += 3;
    }
  }
  windows_.pop_back();
}

// Drops the one blank right before a "(": "Edit (F3) Quit" becomes "Edit(F3) Quit", and of two
// blanks one stays.
std::string MenuBarText(std::string_view legend) {
  std::string text;
  for (size_t i = 0; i < legend.size(); ++i) {
    if (legend[i] == ' ' && i + 1 < legend.size() && legend[i + 1] == '(') continue;
    text += legend[i];
  }
  return text;
}

}  // namespace tabulon::ui
