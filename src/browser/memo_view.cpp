#include "browser/memo_view.h"

#include <algorithm>

#include "dbf/format.h"
#include "dbf/memo.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "ui/prompts.h"

namespace tabulon::browser {

namespace {

constexpr int TabWidth = 8;

// Where the line break that starts at i ends, or i when none starts there.
size_t LineBreakEnd(std::string_view memo, size_t i) {
  const char c = memo[i];
  const bool lineFeedNext = i + 1 < memo.size() && memo[i + 1] == '\n';
  if (c == '\r' || c == '\x8D') return lineFeedNext ? i + 2 : (c == '\r' ? i + 1 : i);
  if (c == '\n') return i + 1;
  return i;
}

void Wrap(const std::string& cells, int width, std::vector<std::string>& lines) {
  std::string_view rest = cells;
  const auto w = static_cast<size_t>(width);
  while (rest.size() > w) {
    const size_t blank = rest.substr(0, w + 1).find_last_of(' ');
    if (blank == std::string_view::npos || blank == 0) {
      lines.emplace_back(rest.substr(0, w));
      rest.remove_prefix(w);
    } else {
      lines.emplace_back(rest.substr(0, blank));
      rest.remove_prefix(blank + 1);
    }
  }
  lines.emplace_back(rest);
}

}  // namespace

std::string MemoCells(std::string_view bytes) {
  // In code page 437 a cell's character is the byte itself.
  return std::string(bytes);
}

std::vector<std::string> MemoLines(std::string_view memo, int width) {
  std::vector<std::string> lines;
  std::string paragraph;
  size_t i = 0;
  while (i < memo.size()) {
    const size_t next = LineBreakEnd(memo, i);
    if (next != i) {
      Wrap(MemoCells(paragraph), width, lines);
      paragraph.clear();
      i = next;
      continue;
    }
    if (memo[i] == '\t')
      paragraph.append(TabWidth - paragraph.size() % TabWidth, ' ');
    else
      paragraph += memo[i];
    ++i;
  }
  // A memo ending with a line break has no empty line after it.
  if (!paragraph.empty() || lines.empty()) Wrap(MemoCells(paragraph), width, lines);
  return lines;
}

Next ShowMemo(Browser& b) {
  const int f = b.state.currentField;
  if (f < 1 || f > b.fieldCount() || !b.LoadCurrentRecord()) return Next::Wait();
  const dbf::MemoRead read = dbf::ReadMemo(b.shared.files, b.table, f);
  if (read.status != dbf::MemoStatus::Text) {
    ui::MessageBox(b.ui, dbf::MemoMessage(read, b.table), 2);
    return Next::Wait();
  }

  ui::Screen& screen = b.screen;
  const ui::ColourSet& colours = b.ui.colours();
  const std::vector<std::string> lines = MemoLines(read.text, MemoTextColumns);
  const int count = static_cast<int>(lines.size());
  const int lastTop = std::max(0, count - MemoTextRows);
  const std::string title = " " + dbf::FieldName(b.table, f) + ", Record" +
                            platform::MessageNumber(b.state.currentRecord) + " ";

  const bool cursorWasVisible = screen.grid().cursorVisible;
  screen.HideCursor();
  screen.SaveWindow(MemoTopRow, 1, MemoBottomRow, ScreenColumns);
  int top = 0;  // the line shown first, from 0
  for (;;) {
    screen.DrawBox(MemoTopRow, 1, MemoBottomRow, ScreenColumns);
    screen.PutText(std::string_view(title).substr(0, MemoTextColumns), MemoTopRow, 2, colours.text);
    for (int row = 0; row < MemoTextRows; ++row) {
      std::string line = top + row < count ? lines[static_cast<size_t>(top + row)] : "";
      line.resize(MemoTextColumns, ' ');
      screen.PutText(line, MemoTopRow + 1 + row, 2, colours.text);
    }
    const std::string position = " Lines " + std::to_string(top + 1) + "-" +
                                 std::to_string(std::min(count, top + MemoTextRows)) + " Of " +
                                 std::to_string(count) + " ";
    screen.PutText(position, MemoBottomRow, ScreenColumns - static_cast<int>(position.size()),
                   colours.text);

    const int key = b.ui.WaitKey(
        [&] { screen.PutText(b.ui.clock().TimeOfDay(), StatusRow, ClockColumn, colours.accent); });
    if (key == KeyEsc) break;
    if (key == KeyUp) top = std::max(0, top - 1);
    if (key == KeyDown) top = std::min(lastTop, top + 1);
    if (key == KeyPgUp) top = std::max(0, top - MemoTextRows);
    if (key == KeyPgDn) top = std::min(lastTop, top + MemoTextRows);
    if (key == KeyHome || key == KeyCtrlHome) top = 0;
    if (key == KeyEnd || key == KeyCtrlEnd) top = lastTop;
  }
  screen.RestoreWindow();
  if (cursorWasVisible) screen.grid().cursorVisible = true;
  return Next::Wait();
}

}  // namespace tabulon::browser
