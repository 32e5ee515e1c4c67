/*
 * Checks the message, input, character-code and log routines cell by cell on an in-memory
 * 80-column grid whose rows and columns count from 1. A box has to be caught while it is open, and
 * there are two ways to do so. A timed message is copied by the clock at the moment it is asked to
 * wait; a prompt that waits for a key is given a script that runs out, and the resulting exception
 * leaves its window on the grid. Tests of closing compare whole-grid snapshots taken before and
 * after.
 */
#include "ui/prompts.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/key_codes.h"
#include "ui_rig.h"

namespace tabulon::ui::testing {
namespace {

using tabulon::testing::Keys;
using tabulon::testing::operator+;

// The fake clock, also keeping the rows a timed message stood on while it was shown.
class PeekingClock : public platform::FakeClock {
 public:
  // Keeps a reference, not a copy, so each look sees the grid as it is then; the console owning
  // the grid must outlive the clock.
  explicit PeekingClock(const platform::CellGrid& grid) : grid_(grid) {}
  void ShowFor(std::string_view text, int ticks) override {
    // Rows 11 to 13 are the top, text and bottom of a message box. They are copied before the base
    // class handles the wait, while the box is still up.
    rows.push_back({grid_.RowText(11), grid_.RowText(12), grid_.RowText(13)});
    FakeClock::ShowFor(text, ticks);
  }
  std::vector<std::vector<std::string>> rows;

 private:
  const platform::CellGrid& grid_;
};

// Does the job of Rig with the peeking clock in place of the plain one. The order of the members
// matters: the clock takes the console's grid and the Ui takes both, and members are initialised
// in the order they are declared.
struct MessageRig {
  platform::HeadlessConsole console;
  PeekingClock clock{console.grid()};
  Ui ui{console, clock};
};

// Counts bytes and also cuts a text longer than the width, so it suits one-byte characters only.
std::string Pad(std::string text, size_t width = 80) {
  text.resize(width, ' ');
  return text;
}

// The row as a message box leaves it on a blank screen: blanks, the box, blanks.
std::string BoxRow(int col, const std::string& box, int boxWidth) {
  // The width in cells is passed separately because box.size() counts UTF-8 bytes, and a line
  // character takes three. With col 28 and width 27 this gives 27 blanks, the box and 26 blanks.
  return std::string(static_cast<size_t>(col - 1), ' ') + box +
         std::string(static_cast<size_t>(80 - (col - 1) - boxWidth), ' ');
}

TEST(MessageBox, StandsCentredOnRow12ForItsSecondsThenGoes) {
  MessageRig rig;
  const auto before = rig.console.grid().bytes();
  MessageBox(rig.ui, "Open Error On: ORDERS.DBF", 2);
  // w = 25, col = 40 - 12 = 28: frame from column 28 to 28 + 26
  ASSERT_EQ(rig.clock.rows.size(), 1u);
  std::string line;
  for (int i = 0; i < 25; ++i) line += "─";
  EXPECT_EQ(rig.clock.rows[0][0], BoxRow(28, "╓" + line + "╖", 27));
  EXPECT_EQ(rig.clock.rows[0][1], BoxRow(28, "║Open Error On: ORDERS.DBF║", 27));
  EXPECT_EQ(rig.clock.rows[0][2], BoxRow(28, "╙" + line + "╜", 27));
  ASSERT_EQ(rig.clock.shown().size(), 1u);
  EXPECT_EQ(rig.clock.shown()[0].text, "Open Error On: ORDERS.DBF");
  // Two seconds become 36 ticks, 18 to the second.
  EXPECT_EQ(rig.clock.shown()[0].ticks, 36);
  EXPECT_EQ(rig.console.grid().bytes(), before);
  EXPECT_EQ(rig.ui.screen().windowDepth(), 0);
}

TEST(MessageBox, ZeroSecondsShowsAndRemovesAtOnce) {
  MessageRig rig;
  const auto before = rig.console.grid().bytes();
  MessageBox(rig.ui, "ORDERS.DBF Copied!", 0);
  // With zero seconds the clock isn't called at all, so there are no peeked rows to compare here.
  EXPECT_TRUE(rig.clock.shown().empty());
  EXPECT_EQ(rig.console.grid().bytes(), before);
}

TEST(MessageBox, LongTextsKeepTheirStartAndTheBoxStaysOnTheScreen) {
  struct Case {
    // The two frame sides leave 78 of the 80 columns for text: 78 characters still fit whole,
    // while 79 and 150 are both cut to 78.
    size_t length;
    size_t shown;
  } cases[] = {{77, 77}, {78, 78}, {79, 78}, {150, 78}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    MessageRig rig;
    Rig pattern;  // a busy screen, so that a cell the box fails to put back shows
    pattern.FillPattern();
    rig.console.grid().bytes() = pattern.Snapshot();
    // Varying letters follow this start, so a text cut at the wrong end or place would not match.
    std::string text = "Open Error On: /";
    while (text.size() < c.length) text += static_cast<char>('a' + text.size() % 26);
    MessageBox(rig.ui, text, 2);
    ASSERT_EQ(rig.clock.rows.size(), 1u);
    const std::string& middle = rig.clock.rows[0][1];
    // Searches within the row rather than comparing all of it, since a narrower box has pattern
    // cells beside it.
    EXPECT_NE(middle.find("║" + text.substr(0, c.shown) + "║"), std::string::npos) << middle;
    // The cut affects the picture only; the clock still receives the full text.
    EXPECT_EQ(rig.clock.shown()[0].text, text);
    EXPECT_EQ(rig.console.grid().bytes(), pattern.Snapshot());
  }
}

TEST(InputBox, EditsTheValueInABoxUnderThePrompt) {
  Rig rig(Keys("data") + std::vector<int>{KeyEnter});
  const auto before = rig.Snapshot();
  InputAnswer answer = InputBox(rig.ui, "Set DBF Path:", std::string(64, ' '), 12, 8);
  EXPECT_EQ(answer.text, Pad("data", 64));
  // The cursor counts from 1, so after four typed letters it stands at 5.
  EXPECT_EQ(answer.cursor, 5);
  EXPECT_FALSE(answer.escaped());
  EXPECT_EQ(rig.ui.exitKey, KeyEnter);
  EXPECT_EQ(rig.Snapshot(), before);
}

TEST(InputBox, Picture) {
  struct Case {
    const char* what;
    int row, col;
    std::string prompt, value;
    int boxRow, boxCol;  // the edited line and the frame's left column
    bool rightSide;      // the frame's right side lies on the screen
  } cases[] = {
      {"as placed", 12, 8, "Set DBF Path:", std::string(64, ' '), 12, 8, true},
      // the field ends at column 80; the right side of the frame falls off the screen
      {"too far right moves left", 5, 30, "Copy To:", std::string(64, ' '), 5, 16, false},
      {"too low moves up", 25, 10, "Set To:", std::string(10, ' '), 23, 10, true},
      {"a long prompt widens the box", 12, 10, "A Much Longer Prompt:", "abc", 12, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One key and no Enter: the box takes the x, then throws on its next wait and stays open for
    // the checks below.
    Rig rig(Keys("x"));
    EXPECT_THROW(InputBox(rig.ui, c.prompt, c.value, c.row, c.col), platform::KeyScriptExhausted);
    // The box is as wide as the value or the prompt plus two, whichever is more. The 21-character
    // prompt over "abc" gives 23, leaving two line characters after the prompt.
    int w = std::max(static_cast<int>(c.value.size()), static_cast<int>(c.prompt.size()) + 2);
    std::string top = "╓" + c.prompt;
    for (int i = static_cast<int>(c.prompt.size()); i < w; ++i) top += "─";
    const std::string side = c.rightSide ? "║" : "";
    // In the case moved to column 16 the field fills columns 17 to 80 and the right side would be
    // in 81, so one cell fewer is read.
    const int cells = c.rightSide ? w + 2 : w + 1;
    EXPECT_EQ(rig.Cells(c.boxRow - 1, c.boxCol, cells), top + (c.rightSide ? "╖" : ""));
    // Typing overwrites instead of inserting: "abc" becomes "xbc".
    std::string field = "x" + c.value.substr(1);
    EXPECT_EQ(rig.Cells(c.boxRow, c.boxCol, cells),
              "║" + Pad(field, static_cast<size_t>(w)) + side);
    EXPECT_EQ(rig.Attr(c.boxRow, c.boxCol + 1), 27);
    EXPECT_EQ(rig.grid().cursorRow, c.boxRow);
    // The field starts one column right of the frame, and the typed x moves the cursor one
    // further.
    EXPECT_EQ(rig.grid().cursorColumn, c.boxCol + 2);
    EXPECT_EQ(rig.ui.screen().windowDepth(), 1);
  }
}

TEST(InputBox, EscGivesTheValueBackWithCursorZero) {
  Rig rig(Keys("abc") + std::vector<int>{KeyEsc});
  const std::string value = Pad("old", 64);
  InputAnswer answer = InputBox(rig.ui, "Set DBF Path:", value, 12, 8);
  // The three letters typed before Esc are dropped, and cursor 0 sets this answer apart from an
  // accepted one.
  EXPECT_EQ(answer.text, value);
  EXPECT_EQ(answer.cursor, 0);
  EXPECT_TRUE(answer.escaped());
  EXPECT_EQ(rig.ui.exitKey, KeyEsc);
  EXPECT_EQ(rig.ui.lastKey, KeyEsc);
}

TEST(PressAnyKey, ShowsTheStatusLineAndTakesOneKey) {
  Rig rig({'q', 'r'});
  PressAnyKey(rig.ui, "Count= 3");
  EXPECT_EQ(rig.Row(25), Pad("Count= 3 - Hit A Key To Continue"));
  EXPECT_EQ(rig.Attr(25, 1), 31);
  EXPECT_EQ(rig.Attr(25, 80), 31);
  EXPECT_EQ(rig.ui.GetKey(), 0);  // 'r' only becomes readable after the next wait
  EXPECT_FALSE(rig.console.ScriptDone());
}

TEST(CharacterCodes, ShowTheCodesUnderTheText) {
  struct Case {
    const char* what;
    bool hex;
    std::string text;
    int row, col;
    int shownRow, shownCol;
    // Each character's code reads downwards, one digit per row. In hex, A is 4 over 1 and \xff is
    // F over F; in decimal, A is 0, 6, 5 and \xff is 2, 5, 5. Hex thus needs three rows and
    // decimal four, which is why they move up to rows 22 and 21 to end on row 24.
    std::vector<std::string> lines;
  } cases[] = {
      {"hex", true, std::string("AB\x01\xff", 4), 5, 10, 5, 10, {"AB☺\u00a0", "440F", "121F"}},
      {"decimal",
       false,
       std::string("A\x01\xff", 3),
       5,
       10,
       5,
       10,
       {"A☺\u00a0", "002", "605", "515"}},
      {"hex too low", true, "Z", 24, 10, 22, 10, {"Z", "5", "A"}},
      {"decimal too low", false, "Z", 23, 10, 21, 10, {"Z", "0", "9", "0"}},
      {"too far right", true, "ABCDE", 5, 78, 5, 75, {"ABCDE", "44444", "12345"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.FillPattern();
    // A snapshot holds two bytes per cell, character then attribute. The attribute at row 5,
    // column 9 is at (4 * 80 + 8) * 2 + 1 = 657.
    const auto before = rig.Snapshot();
    if (c.hex)
      EXPECT_THROW(ShowHexCodes(rig.ui, c.text, c.row, c.col), platform::KeyScriptExhausted);
    else
      EXPECT_THROW(ShowDecimalCodes(rig.ui, c.text, c.row, c.col), platform::KeyScriptExhausted);
    // Counts the raw bytes, one cell each; the expected lines are UTF-8 and can be longer.
    const int n = static_cast<int>(c.text.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      int row = c.shownRow + static_cast<int>(i);
      EXPECT_EQ(rig.Cells(row, c.shownCol, n), c.lines[i]) << i;
      EXPECT_EQ(rig.Attrs(row, c.shownCol, n), std::vector<int>(static_cast<size_t>(n), 63)) << i;
    }
    // no frame: the cell just before the text is untouched
    EXPECT_EQ(rig.Attr(c.shownRow, c.shownCol - 1),
              before[((c.shownRow - 1) * 80 + c.shownCol - 2) * 2 + 1]);
  }
}

TEST(CharacterCodes, AnyKeyClosesAndRestores) {
  Rig rig({'x'});
  rig.FillPattern();
  const auto before = rig.Snapshot();
  ShowDecimalCodes(rig.ui, "ABC", 10, 10);
  EXPECT_EQ(rig.Snapshot(), before);
  EXPECT_EQ(rig.ui.screen().windowDepth(), 0);
}

// A field wider than the screen starts at column 1 and its lines end at column 80
// instead of running on into the rows below.
TEST(CharacterCodes, TextWiderThanTheScreenIsCutAtColumn80) {
  Rig rig({'x'});
  rig.FillPattern();
  const auto before = rig.Snapshot();
  const std::string text(100, 'A');
  EXPECT_NO_THROW(ShowHexCodes(rig.ui, text, 10, 5));
  EXPECT_EQ(rig.Snapshot(), before);

  // The first rig had a key and closed its window; this one has none, so the cut lines can be
  // read.
  Rig open;
  open.FillPattern();
  const auto under = open.Snapshot();
  EXPECT_THROW(ShowHexCodes(open.ui, text, 10, 5), platform::KeyScriptExhausted);
  EXPECT_EQ(open.Row(10), std::string(80, 'A'));
  EXPECT_EQ(open.Row(11), std::string(80, '4'));
  EXPECT_EQ(open.Row(12), std::string(80, '1'));
  // The rows directly above and below must keep their characters; 20 of the 100 would spill over
  // if lines ran on.
  for (int row : {9, 13})
    for (int col = 1; col <= 80; ++col)
      EXPECT_EQ(open.grid().Char(row, col), under[((row - 1) * 80 + col - 1) * 2])
          << row << "," << col;
}

TEST(ColumnLog, FillsColumnsOfNineAndWrapsOverItsFirstEntry) {
  Rig rig;
  ResetColumnLog(rig.ui);
  // Exactly one full screen: 8 columns of 23 entries, on rows 2 to 24.
  for (int i = 1; i <= 184; ++i)
    ColumnLog(rig.ui, "E" + std::to_string(i) + "-LONGER-THAN-NINE", 27);
  // Entry n lands on row 2 + (n - 1) % 23 and column 1 + 9 * ((n - 1) / 23). For 47 that is row 2,
  // column 19.
  struct Slot {
    int entry, row, col;
  } slots[] = {{1, 2, 1}, {23, 24, 1}, {24, 2, 10}, {47, 2, 19}, {162, 2, 64}, {184, 24, 64}};
  for (const Slot& s : slots) {
    std::string expected = ("E" + std::to_string(s.entry) + "-LONGER-THAN-NINE").substr(0, 9);
    EXPECT_EQ(rig.Cells(s.row, s.col, 9), expected) << s.entry;
  }
  EXPECT_EQ(rig.Cells(2, 73, 8), std::string(8, ' '));  // nothing past the eighth slot
  // The position wraps as soon as the last slot is filled, before another entry arrives.
  EXPECT_EQ(rig.ui.logRow, 2);
  EXPECT_EQ(rig.ui.logColumn, 1);

  ColumnLog(rig.ui, "NEW", 30);
  // A short entry is padded to nine cells, wiping the rest of E1-LONGER; the tenth cell is the
  // start of entry 24 and keeps its attribute 27.
  EXPECT_EQ(rig.Cells(2, 1, 10), "NEW      E");
  EXPECT_EQ(rig.Attrs(2, 1, 10), (std::vector<int>{30, 30, 30, 30, 30, 30, 30, 30, 30, 27}));
  EXPECT_EQ(rig.ui.logRow, 3);

  ResetColumnLog(rig.ui);
  EXPECT_EQ(rig.ui.logRow, 2);
  EXPECT_EQ(rig.ui.logColumn, 1);
}

}  // namespace
}  // namespace tabulon::ui::testing
