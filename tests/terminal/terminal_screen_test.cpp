/*
 * Checks what a person sees of the file list in a terminal: glyphs, colours, the moving bar, the
 * notice for a small window and the terminal's state after the exit. The tests fill temporary
 * directories with small tables, start the program in a pane and wait for the screen before they
 * compare anything. Colour checks run from EventuallyLooks through TextLooks to Find, which turns
 * a text into a cell position, and LooksLike, which compares a cell there with the expected
 * rendition.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "terminal/tmux_pane.h"

namespace tabulon::terminal_testing {
namespace {

using tabulon::testing::NameTable;
using tabulon::testing::ReadFileBytes;
using tabulon::testing::TempDir;

// The rendition a person sees for an attribute byte, as tmux reports it.
struct Look {
  // As in PaneCell, -1 is the terminal's default colour; the monochrome cases expect it for both
  // colours.
  int fg;
  int bg;
  bool bold;
  bool reverse;
};

std::string Describe(const PaneCell& cell) {
  return "'" + cell.glyph + "' fg " + std::to_string(cell.fg) + " bg " + std::to_string(cell.bg) +
         (cell.bold ? " bold" : "") + (cell.reverse ? " reverse" : "");
}

bool LooksLike(const PaneCell& cell, const Look& look) {
  return cell.fg == look.fg && cell.bg == look.bg && cell.bold == look.bold &&
         cell.reverse == look.reverse;
}

// Row and column (from 0) where the text starts on the pane, or {-1, -1}.
std::pair<int, int> Find(const std::vector<std::vector<PaneCell>>& cells, const std::string& text) {
  for (size_t row = 0; row < cells.size(); ++row) {
    std::string line;
    // A box glyph takes three bytes but one cell, so a byte offset in the line is not a column;
    // starts keeps the byte at which each cell begins. For a row that begins with ║ALPHA, the text
    // ALPHA is found at byte 3, starts begins 0, 3, 4, and the column is 1.
    std::vector<size_t> starts;
    for (const auto& cell : cells[row]) {
      starts.push_back(line.size());
      line += cell.glyph;
    }
    size_t at = line.find(text);
    if (at == std::string::npos) continue;
    for (size_t col = 0; col < starts.size(); ++col) {
      if (starts[col] == at) return {static_cast<int>(row), static_cast<int>(col)};
    }
  }
  return {-1, -1};
}

// Every cell of the text on the pane has the look.
::testing::AssertionResult TextLooks(TmuxPane& pane, const std::string& text, const Look& look) {
  // Position and renditions come from this one capture, so a redraw cannot pair the place of a
  // text with the colours of a later screen.
  auto cells = pane.Cells();
  auto [row, col] = Find(cells, text);
  if (row < 0)
    return ::testing::AssertionFailure() << "\"" << text << "\" not on\n" << pane.Screen();
  // The text has to be ASCII, since the loop takes one cell for each byte.
  for (size_t i = 0; i < text.size(); ++i) {
    const PaneCell& cell = cells[row][col + i];
    if (!LooksLike(cell, look)) {
      return ::testing::AssertionFailure()
             << "\"" << text << "\" cell " << i << " is " << Describe(cell);
    }
  }
  return ::testing::AssertionSuccess();
}

// The same, waiting for it to hold while the pane is being drawn.
::testing::AssertionResult EventuallyLooks(TmuxPane& pane, const std::string& text,
                                           const Look& look) {
  ::testing::AssertionResult last = ::testing::AssertionFailure();
  // The return value is not needed: last keeps the outcome of the final try, including the cell
  // that differed, for the caller's message. The screen text passed in is ignored because it
  // carries no colours.
  pane.WaitUntil([&](const std::string&) {
    last = TextLooks(pane, text, look);
    return static_cast<bool>(last);
  });
  return last;
}

// The directories differ in their number of tables, 3 in dir and 2 in other, so a change of path
// shows in the count of the list's title.
struct Tables {
  Tables() {
    dir.Write("ALPHA.DBF", NameTable({"one", "two"}).Bytes());
    dir.Write("BETA.DBF", NameTable({"three"}).Bytes());
    dir.Write("GAMMA.DBF", NameTable({}).Bytes());
    other.Write("DELTA.DBF", NameTable({"four"}).Bytes());
    other.Write("EPSILON.DBF", NameTable({"five", "six"}).Bytes());
  }
  TempDir dir;
  TempDir other;
};

// Colour (256 colours): attribute 63 is bright white (15) on cyan (6), the text colour
// 27 light cyan (14) on blue (4).
constexpr Look Bar = {15, 6, false, false};
constexpr Look Text = {14, 4, false, false};

TEST(TerminalFileList, ShowsTheTablesMovesTheBarOpensMenusAndRestoresTheTerminal) {
  Tables tables;
  TmuxPane pane(ProgramInShell(tables.dir.path(), "TERM=tmux-256color", ""));
  ASSERT_TRUE(pane.WaitForFrame("3 DBFs")) << pane.Screen();

  EXPECT_EQ(pane.Row(25).rfind("TABULON", 0), 0u) << pane.Screen();
  auto cells = pane.Cells();
  auto [titleRow, titleCol] = Find(cells, "3 DBFs");
  // Find gives column -1 for a missing text, and column 0 has no cell to its left; both must be
  // ruled out before col - 1 is used as an index.
  ASSERT_GT(titleCol, 0);
  EXPECT_EQ(cells[titleRow][titleCol - 1].glyph, "\u2553") << pane.Screen();  // ╓
  auto [alphaRow, alphaCol] = Find(cells, "ALPHA.DBF");
  ASSERT_GT(alphaCol, 0);
  EXPECT_EQ(cells[alphaRow][alphaCol - 1].glyph, "\u2551") << pane.Screen();  // ║
  EXPECT_TRUE(EventuallyLooks(pane, "ALPHA.DBF", Bar));
  EXPECT_TRUE(EventuallyLooks(pane, "BETA.DBF", Text));

  pane.SendKeys({"Down"});
  ASSERT_TRUE(EventuallyLooks(pane, "BETA.DBF", Bar));
  EXPECT_TRUE(EventuallyLooks(pane, "ALPHA.DBF", Text));

  // F1 opens the help menu; Ins puts F1 back into the keyboard and does the same
  for (const char* key : {"F1", "IC"}) {
    pane.SendKeys({key});
    ASSERT_TRUE(pane.WaitForText("Options:")) << key << "\n" << pane.Screen();
    pane.SendKeys({"Escape"});
    // The menu has to be gone before the next key, or its old text would satisfy the next wait for
    // "Options:" at once.
    ASSERT_TRUE(pane.WaitUntil([](const std::string& s) {
      return s.find("Options:") == std::string::npos;
    })) << pane.Screen();
  }

  pane.SendKeys({"F4"});
  ASSERT_TRUE(pane.WaitForText("Set DBF Path:")) << pane.Screen();
  pane.SendText(tables.other.path());
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForFrame("2 DBFs")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("EPSILON.DBF"), std::string::npos);

  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("status=0"), std::string::npos) << pane.Screen();
  // The prompt has appeared, so the program has ended and these flags are what it left: the normal
  // screen, a visible cursor, and cursor keys and keypad out of application mode.
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1");
  EXPECT_EQ(pane.Format("#{keypad_cursor_flag}#{keypad_flag}"), "00");
  std::string before = ReadFileBytes(tables.dir / "stty.before");
  // An empty stty.before would match an empty stty.after and prove nothing.
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(ReadFileBytes(tables.dir / "stty.after"), before);
}

struct ColourCase {
  // Assignments for env, handed to ProgramInShell; several are separated by spaces.
  const char* environment;
  Look bar;   // attribute 63 in colour, 24 in monochrome
  Look text;  // attribute 27 in colour, 7 in monochrome
};

// GoogleTest finds this function by its name and uses it to print the parameter; otherwise it
// would show the bytes of the struct.
void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << c.environment;
}

class TerminalColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TerminalColours, BarAndTextShowInTheTerminalsColours) {
  const ColourCase& c = GetParam();
  Tables tables;
  TmuxPane pane(ProgramInShell(tables.dir.path(), c.environment, ""));
  ASSERT_TRUE(pane.WaitForFrame("3 DBFs")) << pane.Screen();
  EXPECT_TRUE(EventuallyLooks(pane, "ALPHA.DBF", c.bar)) << c.environment;
  EXPECT_TRUE(EventuallyLooks(pane, "BETA.DBF", c.text)) << c.environment;
}

// With 8 colours the bright numbers lose 8 and gain bold: the bar's foreground 15 becomes 7 and
// the text's 14 becomes 6, while the backgrounds 6 and 4 stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Displays, TerminalColours,
    ::testing::Values(
        ColourCase{"TERM=tmux-256color", Bar, Text}, ColourCase{"TERM=xterm-256color", Bar, Text},
        // 8 colours: a bright foreground is bold
        ColourCase{"TERM=xterm", {7, 6, true, false}, {6, 4, true, false}},
        // monochrome: a blue background shows as text, so the bar (24, a bright
        // foreground on blue) is bold and the text (7) plain
        ColourCase{"TERM=tmux-256color NO_COLOR=1", {-1, -1, true, false}, {-1, -1, false, false}},
        ColourCase{"TERM=vt100", {-1, -1, true, false}, {-1, -1, false, false}}));

TEST(TerminalSize, SmallTerminalAsksForMoreAndDrawsOnceLargeEnough) {
  Tables tables;
  // The pane starts too small in both directions. It has no row 25, so WaitForFrame could not
  // succeed here and the test waits for the notice's text.
  TmuxPane pane(ProgramInShell(tables.dir.path(), "TERM=tmux-256color", ""), 60, 20);
  ASSERT_TRUE(pane.WaitForText("at least 80 x 25")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("DBFs"), std::string::npos) << pane.Screen();

  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitForFrame("3 DBFs")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("at least 80 x 25"), std::string::npos) << pane.Screen();
  EXPECT_EQ(pane.Row(25).rfind("TABULON", 0), 0u) << pane.Screen();
  EXPECT_TRUE(EventuallyLooks(pane, "ALPHA.DBF", Bar));

  // shrinking again brings the notice back; the list returns whole
  pane.Resize(79, 25);
  // One column short of 80 is enough for the notice, with the height still sufficient.
  ASSERT_TRUE(pane.WaitForText("at least 80 x 25")) << pane.Screen();
  pane.Resize(100, 30);
  // WaitForFrame looks for the title line on row 25, so this also checks that the line stays there
  // in a pane of 30 rows.
  ASSERT_TRUE(pane.WaitForFrame("3 DBFs")) << pane.Screen();
  EXPECT_TRUE(EventuallyLooks(pane, "ALPHA.DBF", Bar));
}

}  // namespace
}  // namespace tabulon::terminal_testing
