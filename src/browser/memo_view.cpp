#include "browser/memo_view.h"

#include <algorithm>

#include "dbf/format.h"
#include "dbf/memo.h"
#include "dbf/record_access.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "ui/prompts.h"

namespace tabulon::browser {

namespace {

using platform::CharacterLength;
using platform::CodePage;

constexpr int TabWidth = 8;

// dBASE's editors for DOS wrote 0x8D 0x0A where they wrapped a line; in the Windows code
// pages and UTF-8, 0x8D is a letter or part of one.
bool HasSoftReturn(CodePage page) {
  return page == CodePage::Cp437 || page == CodePage::Cp850 || page == CodePage::Cp852 ||
         page == CodePage::Cp865 || page == CodePage::Cp866;
}

// The longest start of the text, at most width bytes, that ends between two characters;
// at least one character.
size_t CharacterCut(std::string_view text, size_t width, CodePage page) {
  size_t cut = 0;
  while (cut < text.size()) {
    const size_t next = cut + CharacterLength(text, cut, page);
    if (next > width) break;
    cut = next;
  }
  return cut > 0 ? cut : CharacterLength(text, 0, page);
}

// Where the line break that starts at i ends, or i when none starts there.
size_t LineBreakEnd(std::string_view memo, size_t i, CodePage page) {
  const char c = memo[i];
  const bool lineFeedNext = i + 1 < memo.size() && memo[i + 1] == '\n';
  if (c == '\r') return lineFeedNext ? i + 2 : i + 1;
  if (c == '\n') return i + 1;
  if (c == '\x8D' && lineFeedNext && HasSoftReturn(page)) return i + 2;
  return i;
}

void Wrap(std::string_view rest, int width, CodePage page, std::vector<std::string>& lines) {
  const auto w = static_cast<size_t>(std::max(width, 1));
  while (rest.size() > w) {
    // a blank is one byte in every code page, never part of a UTF-8 character
    const size_t blank = rest.substr(0, w + 1).find_last_of(' ');
    if (blank == std::string_view::npos || blank == 0) {
      const size_t cut = CharacterCut(rest, w, page);
      lines.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(cut);
    } else {
      lines.emplace_back(rest.substr(0, blank));
      rest.remove_prefix(blank + 1);
    }
  }
  lines.emplace_back(rest);
}

// The window over rows 2-24 with the lines, until Esc.
void ShowTextWindow(Browser& b, const std::string& title, const std::vector<std::string>& lines,
                    CodePage page) {
  ui::Screen& screen = b.screen;
  const ui::ColourSet& colours = b.ui.colours();
  const int count = static_cast<int>(lines.size());
  const int lastTop = std::max(0, count - MemoTextRows);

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
      screen.PutTableText(line, MemoTopRow + 1 + row, 2, colours.text, page);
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
}

}  // namespace

std::vector<std::string> MemoLines(std::string_view memo, int width, CodePage page) {
  std::vector<std::string> lines;
  std::string paragraph;
  size_t i = 0;
  while (i < memo.size()) {
    const size_t next = LineBreakEnd(memo, i, page);
    if (next != i) {
      Wrap(paragraph, width, page, lines);
      paragraph.clear();
      i = next;
      continue;
    }
    if (memo[i] == '\t') {
      paragraph.append(TabWidth - paragraph.size() % TabWidth, ' ');
      ++i;
      continue;
    }
    const size_t length = CharacterLength(memo, i, page);
    paragraph.append(memo.substr(i, length));
    i += length;
  }
  // A memo ending with a line break has no empty line after it.
  if (!paragraph.empty() || lines.empty()) Wrap(paragraph, width, page, lines);
  return lines;
}

std::vector<std::string> FieldLines(std::string_view bytes, int width, CodePage page) {
  std::vector<std::string> lines;
  Wrap(platform::TrimRight(bytes), width, page, lines);
  return lines;
}

Next ShowMemo(Browser& b) {
  const int f = b.state.currentField;
  if (f < 1 || f > b.fieldCount() || !b.LoadCurrentRecord()) return Next::Wait();
  const dbf::FieldDescriptor& field = b.table.field(f);
  const std::string title = " " + dbf::FieldName(b.table, f) + ", Record" +
                            platform::MessageNumber(b.state.currentRecord) + " ";
  if (field.type() != 'M' && field.Length() > WidestFormCell) {
    // the form cuts such a field at its widest cell: here it is shown whole
    const CodePage page = field.type() == 'C' ? b.table.codePage : CodePage::Cp437;
    ShowTextWindow(b, title, FieldLines(dbf::FieldBytes(b.table, f), MemoTextColumns, page), page);
    return Next::Wait();
  }
  const dbf::MemoRead read = dbf::ReadMemo(b.shared.files, b.table, f);
  if (read.status != dbf::MemoStatus::Text) {
    ui::MessageBox(b.ui, dbf::MemoMessage(read, b.table), 2);
    return Next::Wait();
  }
  ShowTextWindow(b, title, MemoLines(read.text, MemoTextColumns, b.table.codePage),
                 b.table.codePage);
  return Next::Wait();
}

}  // namespace tabulon::browser
