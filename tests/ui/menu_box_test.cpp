/*
 * Checks the pop-up menu: how a comma-separated item string is split, which letters and labels
 * choose an item, where the box stands and how it is coloured. MenuBox starts from the screen's
 * cursor, draws over the cells below and waits for keys; its result is both returned as a
 * MenuChoice and left in the slots of rig.ui. Tests of the picture give it no ending key, so the
 * exhausted script throws and the open box stays on the grid to be read. Tests of choices play a
 * full script and read the result. Indexes and hot letter positions count from 1, with 0 for none.
 */
#include "ui/menu_box.h"

#include <gtest/gtest.h>

#include "platform/key_codes.h"
#include "ui_rig.h"

namespace tabulon::ui::testing {
namespace {

using tabulon::testing::Repeat;

// Twelve items with several kinds of label. Both cLone and deLete have L as their hot letter, and
// no item has F8, which the key tests rely on.
constexpr const char* FileLegend =
    "Help (F1),Ren (F2),Copy (F3),Path (F4),Find (F5),cLone HDR (F6),Make (F7),DOS (F9),"
    "Enter=View/Edit,deLete=Erase,esc=qUit,cursor Keys Navigate";
// The bytes \x18 and \x19 show as up and down arrows. The last item has no capital and so no hot
// letter.
constexpr const char* NavigationItems = "Home=First,End=Last,pgUp,pgDn,->\x18\x19<-";

// An empty item ends the list instead of being skipped: "A,,B" gives just A, and ",A" gives
// nothing. A trailing comma therefore adds no item, and the limit cuts the list after that many
// items.
TEST(ItemString, SplitsUpToTheFirstEmptyItem) {
  struct Case {
    const char* items;
    size_t limit;
    std::vector<std::string> expected;
  } cases[] = {
      {"Append,Copy,Paste", 1000, {"Append", "Copy", "Paste"}},
      {"Yes,No,", 1000, {"Yes", "No"}},
      {"A,,B", 1000, {"A"}},
      {",A", 1000, {}},
      {"", 1000, {}},
      {"A,B,C,D", 3, {"A", "B", "C"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitItems(c.items, c.limit), c.expected) << c.items;
}

// Just the capitals A to Z count, byte by byte. In "\x8e\x41" the first byte is above ASCII and is
// passed over, so the answer is 2.
TEST(ItemString, HotLetterIsTheFirstCapital) {
  struct Case {
    const char* item;
    int position;
  } cases[] = {{"cLone HDR (F6)", 2}, {"pacK", 4},       {"esc=qUit", 6},
               {"deLete=Erase", 3},   {"Home=First", 1}, {"pgDn", 3},
               {"->\x18\x19<-", 0},   {"123 abc", 0},    {"\x8e\x41", 2}};
  for (const Case& c : cases) EXPECT_EQ(HotLetterPosition(c.item), c.position) << c.item;
}

// LabelledItem and LabelKey have to stay inverses, because a menu finds the item for a function or
// Alt key by reading the label back from its text.
TEST(MenuLabels, KeyLabelsReadBackAsTheirKeys) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    EXPECT_EQ(KeyLabel(KeyAlt(letter)), std::string("(Alt-") + letter + ")");
    EXPECT_EQ(LabelKey(LabelledItem("Name", KeyAlt(letter))), KeyAlt(letter)) << letter;
  }
  for (int key : {KeyF1, KeyF5, KeyF9}) EXPECT_EQ(LabelKey(LabelledItem("Name", key)), key) << key;
  EXPECT_EQ(LabelledItem("Go Record", KeyAltG), "Go Record (Alt-G)");
  EXPECT_EQ(LabelledItem("Quit", KeyF10), "Quit (F10)");
  // Keys without a label leave the item text unchanged, with no trailing blank or empty brackets.
  for (int key : {0, int{'A'}, KeyEnter, KeyShiftTab, KeyDel, KeyCtrlPgUp}) {
    EXPECT_EQ(KeyLabel(key), "") << key;
    EXPECT_EQ(LabelledItem("cursor keys Navigate", key), "cursor keys Navigate") << key;
  }
}

// The box is read while it waits for a key that never comes.
void OpenAndWait(Rig& rig, int row, int col, const std::string& items, const std::string& title) {
  // The exception leaves MenuBox before it can restore the cells, so the caller finds the box
  // still drawn.
  rig.ui.screen().PlaceCursor(row, col);
  EXPECT_THROW(MenuBox(rig.ui, items, title), platform::KeyScriptExhausted);
}

// The box opens at the cursor if its frame fits, and otherwise moves. At column 35 a title of 45
// ends at 79 with the frame on 80; one of 46 would need column 81, so the box is centred at 17.
// Rows and columns move separately: six items at row 20 go up to row 9 but keep column 35.
TEST(MenuBox, Placement) {
  const std::string title46(46, 'T');
  // The distinct start shows that a title too long for the box loses its end, not its beginning.
  const std::string title100 = "LONG" + std::string(96, 't');
  std::string items23;
  // Items 10 to 23 are six characters long, which makes the box 30 to 35 wide; 23 rows with a
  // frame fill the screen from row 1 to row 25.
  for (int i = 1; i <= 23; ++i) items23 += (i > 1 ? ",Item" : "Item") + std::to_string(i);
  struct Case {
    const char* what;
    int row, col;
    std::string items, title;
    int top, left, right;  // where the items stand; the frame lies one cell outside
    bool clock;
  } cases[] = {
      {"at the cursor", 12, 35, "Yes,No", "Delete ORDERS.DBF?", 12, 35, 52, true},
      {"45-character title fits at column 35", 12, 35, "Yes,No", std::string(45, 'T'), 12, 35, 79,
       true},
      {"46-character title is centred", 12, 35, "Yes,No", title46, 12, 17, 62, true},
      {"cursor at column 1 is centred", 5, 1, "Yes,No", "", 5, 38, 40, false},
      {"too low moves up", 20, 35, "A,B,C,D,E,F", "", 9, 35, 35, false},
      {"23 items low on the screen keep their frame", 20, 30, items23, "", 2, 30, 35, false},
      {"cursor on row 1 keeps the top border", 1, 35, "Yes,No", "", 2, 35, 37, false},
      {"title past 78 is cut to the box", 12, 35, "Yes,No", title100, 12, 2, 79, true},
      {"an eight-wide box has the clock", 12, 35, "Eight888,No", "", 12, 35, 42, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    OpenAndWait(rig, c.row, c.col, c.items, c.title);
    const int count = static_cast<int>(SplitItems(c.items).size());
    // The frame is checked from the item count, so an item too many or too few moves the bottom
    // corners and fails.
    const int bottom = c.top + count - 1;
    EXPECT_EQ(rig.grid().Char(c.top - 1, c.left - 1), BoxTopLeft);
    EXPECT_EQ(rig.grid().Char(c.top - 1, c.right + 1), BoxTopRight);
    EXPECT_EQ(rig.grid().Char(bottom + 1, c.left - 1), BoxBottomLeft);
    EXPECT_EQ(rig.grid().Char(bottom + 1, c.right + 1), BoxBottomRight);
    const std::string first = SplitItems(c.items)[0];
    EXPECT_EQ(rig.Cells(c.top, c.left, static_cast<int>(first.size())), first);
    const int m = c.right - c.left + 1;
    // The interior is as wide as the longest item or title, at most 78 cells, and a longer title
    // is cut to that.
    std::string shownTitle = c.title.substr(0, static_cast<size_t>(m));
    EXPECT_EQ(rig.Cells(c.top - 1, c.left, static_cast<int>(shownTitle.size())), shownTitle);
    // The clock takes the last eight cells of the bottom border, so a narrower box has none.
    // Comparing with c.clock also fails when a clock appears where none belongs.
    EXPECT_EQ(rig.Cells(bottom + 1, c.right - 7, 8) == "12:00:00", c.clock);
  }
}

TEST(MenuBox, YesNoQuestionPicture) {
  Rig rig;
  rig.FillPattern();
  OpenAndWait(rig, 12, 35, "Yes,No", "Delete ORDERS.DBF?");
  EXPECT_EQ(rig.Cells(11, 34, 20), "╓Delete ORDERS.DBF?╖");
  EXPECT_EQ(rig.Cells(12, 34, 20), "║Yes               ║");
  EXPECT_EQ(rig.Cells(13, 34, 20), "║No                ║");
  EXPECT_EQ(rig.Cells(14, 34, 20), "╙──────────12:00:00╜");
  // the bar on the first row, its hot letter light red on the bar's cyan
  std::vector<int> barRow(18, 63);
  // 63 is 3 * 16 + 15. The hot letter keeps background 3 and takes foreground 12, which gives 60.
  barRow[0] = 60;
  EXPECT_EQ(rig.Attrs(12, 35, 18), barRow);
  // a row the bar has not visited yet: the item in the text colour, the rest of the
  // cleared interior in the frame colour
  std::vector<int> textRow(18, 31);
  // N is the hot letter, 16 + 12 = 28, and o has the plain text colour 27; the sixteen cells after
  // them keep the frame's 31.
  textRow[0] = 28;
  textRow[1] = 27;
  EXPECT_EQ(rig.Attrs(13, 35, 18), textRow);
  // The corner has the frame colour, while the title beside it has the text colour.
  EXPECT_EQ(rig.Attrs(11, 34, 2), (std::vector<int>{31, 27}));
  // Column 45 is the first digit of the clock, 52 - 7, and has the text colour rather than the
  // frame's.
  EXPECT_EQ(rig.Attr(14, 45), 27);
}

TEST(MenuBox, MonochromeHotLetterKeepsTheBarBackground) {
  Rig rig({}, true);
  OpenAndWait(rig, 12, 35, "Yes,No", "");
  EXPECT_EQ(rig.Attr(12, 35), 16 + 12);  // bar 24 -> background 1, foreground 12
  EXPECT_EQ(rig.Attr(12, 36), 24);
  EXPECT_EQ(rig.Attr(13, 35), 12);  // text 7 -> background 0
}

// A hot letter or a labelled key chooses at once, without Enter. The arrow keys just move the bar
// and wrap at both ends: Left twice from A in "A,B,C" passes C and stops on B.
TEST(MenuBox, KeysChooseItems) {
  struct Case {
    const char* what;
    std::string items;
    std::vector<int> keys;
    int index;
    const char* item;
  } cases[] = {
      {"L chooses the first item with that hot letter", FileLegend, {'L'}, 6, "cLone HDR (F6)"},
      {"hot letters ignore case", FileLegend, {'u'}, 11, "esc=qUit"},
      {"F2 chooses its labelled item", FileLegend, {KeyF2}, 2, "Ren (F2)"},
      {"F9", FileLegend, {KeyF9}, 8, "DOS (F9)"},
      {"F10 is not F1", "Help (F1),Quit (F10)", {KeyF10}, 2, "Quit (F10)"},
      {"an unlabelled key does nothing", FileLegend, {KeyF8, 'Z', '9', KeyEnter}, 1, "Help (F1)"},
      {"Enter takes the current row", FileLegend, {KeyDown, KeyRight, KeyEnter}, 3, "Copy (F3)"},
      {"Up wraps to the last row", FileLegend, {KeyUp, KeyEnter}, 12, "cursor Keys Navigate"},
      {"Down wraps to the first row", "A,B,C", {KeyDown, KeyDown, KeyDown, KeyEnter}, 1, "A"},
      {"Left goes back", "A,B,C", {KeyLeft, KeyLeft, KeyEnter}, 2, "B"},
      {"Alt-letter label", "Count (Alt-C),Extract (Alt-E)", {KeyAltE}, 2, "Extract (Alt-E)"},
      {"any letter's Alt key chooses its label",
       "Cut,Quit (Alt-Q),Zap (Alt-Z)",
       {KeyAltZ},
       3,
       "Zap (Alt-Z)"},
      {"Alt keys no item is labelled with are ignored",
       "Count (Alt-C),Cut",
       {KeyAltQ, KeyAltZ, KeyAltB, KeyAltX, KeyEnter},
       1,
       "Count (Alt-C)"},
      {"other keys are ignored", "A,B", {KeyHome, KeyEnd, KeyPgDn, 1, 200, KeyEnter}, 1, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.keys);
    rig.ui.screen().PlaceCursor(12, 35);
    const MenuChoice choice = MenuBox(rig.ui, c.items, "Options:");
    EXPECT_EQ(choice.index, c.index);
    EXPECT_EQ(choice.item, c.item);
    // The slots must match the returned choice, for callers that read them instead.
    EXPECT_EQ(rig.ui.menuIndex, c.index);
    EXPECT_EQ(rig.ui.menuItem, c.item);
    // Whatever key made the choice, exitKey reports Enter, so a caller needs to tell just Enter
    // from Esc.
    EXPECT_EQ(rig.ui.exitKey, KeyEnter);
    // Cases with ignored keys depend on this: a choice made too early would leave keys in the
    // script.
    EXPECT_TRUE(rig.console.ScriptDone());
  }
}

TEST(MenuBox, EscLeavesWithNothingAndRestoresTheScreen) {
  Rig rig({KeyDown, KeyEsc});
  rig.FillPattern();
  const auto before = rig.Snapshot();
  // Left over from an earlier menu, as it were; Esc has to clear it so that no caller acts on an
  // old choice.
  rig.ui.menuItem = "stale";
  rig.ui.screen().PlaceCursor(12, 35);
  EXPECT_FALSE(MenuBox(rig.ui, FileLegend, "Options:").chosen());
  EXPECT_EQ(rig.ui.menuIndex, 0);
  EXPECT_EQ(rig.ui.menuItem, "");
  EXPECT_EQ(rig.ui.exitKey, KeyEsc);
  EXPECT_EQ(rig.ui.lastKey, KeyEsc);
  // The saved window must be taken off the stack as well, or a later restore would put back the
  // wrong cells.
  EXPECT_EQ(rig.ui.screen().windowDepth(), 0);
  EXPECT_EQ(rig.Snapshot(), before);
}

// The script is empty, so waiting for a key would throw. The call has to return at once, and it
// reports Esc like a menu that was left.
TEST(MenuBox, AnEmptyItemStringDrawsNothingAndChoosesNothing) {
  Rig rig;
  const auto before = rig.Snapshot();
  EXPECT_EQ(MenuBox(rig.ui, ",A", "Title").index, 0);
  EXPECT_EQ(rig.ui.exitKey, KeyEsc);
  EXPECT_EQ(rig.Snapshot(), before);
}

TEST(MenuBox, NavigationItemsHaveHotLettersExceptTheArrows) {
  // Four steps down put the bar on the arrows item in row 16. It has by then passed rows 12 to 15,
  // so their colours also show that each row is redrawn properly when the bar leaves it.
  Rig rig(Repeat(KeyDown, 4));
  OpenAndWait(rig, 12, 35, NavigationItems, "Cursor Navigation");
  // hot letters H, E, U, D on rows 12..15 in the text colour (27 -> 28)
  EXPECT_EQ(rig.Attrs(12, 35, 3), (std::vector<int>{28, 27, 27}));
  EXPECT_EQ(rig.Attrs(13, 35, 3), (std::vector<int>{28, 27, 27}));
  EXPECT_EQ(rig.Attrs(14, 35, 3), (std::vector<int>{27, 27, 28}));
  EXPECT_EQ(rig.Attrs(15, 35, 3), (std::vector<int>{27, 27, 28}));
  // the bar on the arrows item marks no cell
  EXPECT_EQ(rig.Cells(16, 35, 6), "->↑↓<-");
  // The bar spans the interior, 17 cells wide because of the title, not just the six characters of
  // the item.
  EXPECT_EQ(rig.Attrs(16, 35, 17), std::vector<int>(17, 63));
}

// Esc counts as no, but menuIndex still tells it apart: 0 for Esc, 2 for an answered No. Enter
// alone answers yes, since the bar starts on the first item.
TEST(AskYesNo, YesOnlyForTheFirstItem) {
  struct Case {
    int key;
    bool yes;
    int index;
  } cases[] = {
      {'y', true, 1}, {'Y', true, 1}, {'n', false, 2}, {KeyEsc, false, 0}, {KeyEnter, true, 1}};
  for (const Case& c : cases) {
    Rig rig({c.key});
    rig.ui.screen().PlaceCursor(3, 3);
    EXPECT_EQ(AskYesNo(rig.ui, "Zap All Records?"), c.yes) << c.key;
    EXPECT_EQ(rig.ui.menuIndex, c.index) << c.key;
  }
}

// The question ignores the cursor the caller left at 3, 3, unlike a plain MenuBox.
TEST(AskYesNo, StandsAtRow12Column35) {
  Rig rig;
  rig.ui.screen().PlaceCursor(3, 3);
  EXPECT_THROW(AskYesNo(rig.ui, "Zap?"), platform::KeyScriptExhausted);
  EXPECT_EQ(rig.Cells(11, 34, 6), "╓Zap?╖");
  EXPECT_EQ(rig.Cells(12, 35, 3), "Yes");
}

// A key label in brackets at the end decides, and the case of an Alt letter does not matter.
// Without one, a key name before the equals sign counts, so "Ins=Add" stands for Ins. Brackets
// that hold something else give 0, even in "Del=Erase(On Index)".
TEST(MenuLabels, TheKeyAnItemStandsFor) {
  struct Case {
    std::string item;
    int key;
  };
  const std::vector<Case> cases = {
      {"List (F3)", KeyF3},
      {"ReSize Field<-> (F4)", KeyF4},
      {"recorD Functions (F5)", KeyF5},
      {"prinT (F9)", KeyF9},
      {"Help (F1)", KeyF1},
      {"Count/Del/UnDel (Alt-C)", KeyAltC},
      {"search Prev (Alt-P)", KeyAltP},
      {"Keys (Alt-K)", KeyAltK},
      {"Zap (Alt-Z)", KeyAltZ},
      {"low (Alt-e)", KeyAltE},
      {"Odd (Alt-1)", 0},
      {"Enter=View/Edit", KeyEnter},
      {"Ins=Add", KeyIns},
      {"deLete=Erase", KeyDel},
      {"Del=Erase(On Index)", 0},
      {"esc=qUit", KeyEsc},
      {"+=Next", '+'},
      {"Quit (F10)", KeyF10},
      {"cursor keys Navigate", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LabelKey(c.item), c.key) << c.item;
  // This item gives 0 from LabelKey, so it takes a separate test to recognise it as the one that
  // leads to the navigation keys.
  EXPECT_TRUE(IsNavigationItem("cursor keys Navigate"));
  EXPECT_FALSE(IsNavigationItem("Go Record (Alt-G)"));
  EXPECT_EQ(NavigationItemKey("Home=First"), KeyHome);
  EXPECT_EQ(NavigationItemKey("End=Last"), KeyEnd);
  EXPECT_EQ(NavigationItemKey("pgUp"), KeyPgUp);
  EXPECT_EQ(NavigationItemKey("pgDn"), KeyPgDn);
  EXPECT_EQ(NavigationItemKey("Ctrl-><-"), 0);
}

}  // namespace
}  // namespace tabulon::ui::testing
