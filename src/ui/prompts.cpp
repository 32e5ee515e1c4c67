#include "ui/prompts.h"

#include <algorithm>

#include "ui/edit_line.h"

namespace tabulon::ui {

namespace {

constexpr int LogSlotWidth = 9;
constexpr int LogFirstRow = 2;
constexpr int LogLastRow = 24;
constexpr int LogLastColumn = 71;
// A message box's frame spans the text plus two cells on each side, starting at column
// 40 - w div 2; 78 characters is the widest text whose frame still ends at column 80.
constexpr size_t MaxMessageWidth = 78;
// An input box's frame spans its field plus a column on each side.
constexpr int MaxInputCells = 78;

// The digits of each character's code, most significant first, `digits` wide in `base`.
std::vector<std::string> CodeLines(std::string_view text, int base, int digits) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::vector<std::string> lines(digits);
  for (char c : text) {
    int code = static_cast<uint8_t>(c);
    for (int d = digits - 1; d >= 0; --d) {
      lines[d] += Digits[code % base];
      code /= base;
    }
  }
  return lines;
}

// The text on its first line and the code lines under it, in the bar colour, without a
// frame, until a key is pressed. The lines are cut at column 80 so that nothing runs on
// into the next row, outside the saved rectangle.
void ShowCodes(Ui& ui, std::string_view text, int row, int col, int base, int digits) {
  Screen& screen = ui.screen();
  const int n = static_cast<int>(text.size());
  const int lineCount = digits + 1;
  if (row + lineCount > 25) row = 25 - lineCount;
  if (n + col > 80) col = 80 - n;
  col = std::max(col, 1);
  const size_t visible = static_cast<size_t>(80 - col + 1);

  std::vector<std::string> lines{std::string(text)};
  for (std::string& line : CodeLines(text, base, digits)) lines.push_back(std::move(line));

  screen.SaveWindow(row, col, row + lineCount - 1, col + n);
  for (int i = 0; i < lineCount; ++i)
    screen.PutText(std::string_view(lines[i]).substr(0, visible), row + i, col, ui.colours().bar);
  ui.WaitKey();
  screen.RestoreWindow();
}

}  // namespace

void MessageBox(Ui& ui, std::string_view text, int seconds, platform::CodePage page) {
  Screen& screen = ui.screen();
  // A long message (a deep path) keeps its start, which names the operation.
  const size_t shown = std::min(text.size(), MaxMessageWidth);
  const int w = static_cast<int>(shown);
  const int col = 40 - w / 2;
  screen.SaveWindow(11, col - 1, 13, col + w + 1);
  screen.DrawBox(11, col, 13, col + w + 1);
  if (page == platform::CodePage::Cp437)
    screen.PutText(text.substr(0, shown), 12, col + 1, ui.colours().text);
  else
    screen.PutTableText(text, shown, 12, col + 1, ui.colours().text, page);
  if (seconds > 0) ui.Pause(text, seconds);
  screen.RestoreWindow();
}

InputAnswer InputBox(Ui& ui, std::string_view prompt, std::string_view value, int row, int col,
                     LineOptions options) {
  Screen& screen = ui.screen();
  // a value wider than the screen scrolls inside a box that fits it
  const int cells = std::min(static_cast<int>(value.size()), MaxInputCells);
  int w = cells;
  if (static_cast<int>(prompt.size()) + 2 > w) w = static_cast<int>(prompt.size()) + 2;
  if (w + col > 80) col = 80 - w;
  if (row > 23) row = 23;

  screen.SaveWindow(row - 1, col - 1, row + 1, col + w + 1);
  screen.DrawBox(row - 1, col, row + 1, col + w + 1);
  screen.PutText(prompt, row - 1, col + 1, ui.colours().text);
  screen.PlaceCursor(row, col + 1);
  options.visibleCells = cells;
  InputAnswer answer = EditLine(ui, value, 1, options);
  screen.RestoreWindow();
  return answer;
}

void PressAnyKey(Ui& ui, std::string_view text) {
  ui.screen().StatusLine(25, std::string(text) + " - Hit A Key To Continue");
  ui.WaitKey();
}

void ShowHexCodes(Ui& ui, std::string_view text, int row, int col) {
  ShowCodes(ui, text, row, col, 16, 2);
}

void ShowDecimalCodes(Ui& ui, std::string_view text, int row, int col) {
  ShowCodes(ui, text, row, col, 10, 3);
}

void ColumnLog(Ui& ui, std::string_view text, uint8_t colour) {
  std::string slot(text.substr(0, LogSlotWidth));
  slot.resize(LogSlotWidth, ' ');
  ui.screen().PutText(slot, ui.logRow, ui.logColumn, colour);
  ++ui.logRow;
  if (ui.logRow > LogLastRow) {
    ui.logRow = LogFirstRow;
    ui.logColumn += LogSlotWidth;
    // the list wraps over its own first entries
    if (ui.logColumn > LogLastColumn) ui.logColumn = 1;
  }
}

void ResetColumnLog(Ui& ui) {
  ui.logRow = LogFirstRow;
  ui.logColumn = 1;
}

}  // namespace tabulon::ui
