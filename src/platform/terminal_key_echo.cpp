/*
 * Collects key codes in a loop and redraws the whole grid after each one. Drawing only fills the
 * grid; the terminal console shows it in IdleWait, reached once no key is waiting.
 */
#include "platform/terminal_key_echo.h"

#include <string>
#include <vector>

namespace tabulon::platform {

namespace {

constexpr int EndKey = 17;  // Ctrl-Q
constexpr size_t ShownCodes = 100;
constexpr int FirstCodeRow = 4;

void PutRow(CellGrid& grid, int row, const std::string& text, uint8_t attr) {
  // Columns past the text are written as blanks, so nothing of a longer earlier row remains.
  for (int col = 1; col <= GridColumns; ++col) {
    size_t i = static_cast<size_t>(col - 1);
    grid.Set(row, col, i < text.size() ? static_cast<uint8_t>(text[i]) : ' ', attr);
  }
}

void Draw(CellGrid& grid, const std::vector<int>& codes) {
  PutRow(grid, 1, "TABULON key test: every key read shows its code. Ctrl-Q ends.", 31);
  PutRow(grid, 2, "Keys read: " + std::to_string(codes.size()), 27);
  PutRow(grid, 3, "", 7);
  // the newest codes, oldest first, wrapped at blanks
  size_t first = codes.size() > ShownCodes ? codes.size() - ShownCodes : 0;
  int row = FirstCodeRow;
  std::string line;
  for (size_t i = first; i < codes.size(); ++i) {
    std::string code = std::to_string(codes[i]);
    // The 1 is the separating blank: with 80 columns, a 77-character line still takes a two-digit
    // code (77 + 1 + 2 = 80).
    if (!line.empty() && line.size() + 1 + code.size() > static_cast<size_t>(GridColumns)) {
      PutRow(grid, row++, line, 7);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += code;
  }
  // The first turn writes the unfinished last line, later turns blank the rows below.
  while (row <= GridRows) {
    PutRow(grid, row++, line, 7);
    line.clear();
  }
}

}  // namespace

int RunKeyEcho(Console& console) {
  CellGrid& grid = console.grid();
  grid.cursorVisible = false;
  std::vector<int> codes;
  Draw(grid, codes);
  for (;;) {
    int key = console.ReadKey();
    if (key == 0) {
      console.IdleWait();
      continue;
    }
    if (key == EndKey) return 0;
    codes.push_back(key);
    Draw(grid, codes);
  }
}

}  // namespace tabulon::platform
