/*
 * Tests the pick list in three layers: the layout computed from items and title, the picture on
 * the screen, and the item or key that ends the list. One helper plays a script to its end and
 * returns the outcome; another lets the script run out, so that the open box can be read against a
 * freshly computed layout. Movement cases use both, because the chosen item alone would not show
 * which page was visible. The help-menu tests depend on currentLegend being set before the list
 * opens, since its items are offered there and turned back into keys.
 */
#include "ui/pick_list.h"

#include <gtest/gtest.h>

#include "platform/key_codes.h"
#include "ui_rig.h"

namespace tabulon::ui::testing {
namespace {

using tabulon::testing::Repeat;
using tabulon::testing::operator+;

// Copied into currentLegend by the tests, this is what F1 offers inside a list. Its last item
// opens the navigation menu.
constexpr const char* FileLegend =
    "Help (F1),Ren (F2),Copy (F3),Path (F4),Find (F5),cLone HDR (F6),Make (F7),DOS (F9),"
    "Enter=View/Edit,deLete=Erase,esc=qUit,cursor Keys Navigate";

// n items "T1", "T2", ... each padded with '.' to the width.
std::vector<std::string> Names(int n, int width) {
  std::vector<std::string> items;
  for (int i = 1; i <= n; ++i) {
    std::string item = "T" + std::to_string(i);
    // Padding to the full cell width lets a test compare the cells under the bar with the whole
    // item.
    item.resize(static_cast<size_t>(width), '.');
    items.push_back(item);
  }
  return items;
}

// The line character takes several bytes in UTF-8, so it is appended as a string; the
// count-and-char constructor of std::string could not repeat it.
std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "─";
  return text;
}

// The outcome as one number, as the cases below give it: the chosen item, -1 for Esc,
// -(item + 2) for a key that ended the list.
int Packed(const PickOutcome& outcome) {
  switch (outcome.kind) {
    case PickOutcome::Kind::Chosen:
      return outcome.item;
    case PickOutcome::Kind::Escaped:
      return -1;
    case PickOutcome::Kind::Key:
      // Adding 2 keeps these values clear of -1 for Esc: a key on item 1 gives -3, and on item 7
      // it gives -9.
      return -(outcome.item + 2);
  }
  return 0;
}

// initialItem is the value left in the variable passed by reference, and lastKey is the one-byte
// slot, with a scan code for extended keys: F3 is 61.
struct Outcome {
  int result;
  int initialItem;
  int lastKey;
};

// The script must end the list by itself. Afterwards no key may be left over and no window may
// still be open.
Outcome Choose(const std::vector<std::string>& items, int initial, const std::vector<int>& keys,
               const std::string& legend = FileLegend) {
  Rig rig(keys);
  rig.ui.currentLegend = legend;
  int initialItem = initial;
  int result = 0;
  try {
    result = Packed(PickList(rig.ui, items, "Title", initialItem));
  } catch (const platform::KeyScriptExhausted& e) {
    // Recorded as a failure here, so that a script that is too short does not end the test before
    // the remaining cases have run.
    ADD_FAILURE() << e.what();
  }
  EXPECT_TRUE(rig.console.ScriptDone());
  EXPECT_EQ(rig.ui.screen().windowDepth(), 0);
  return {result, initialItem, rig.ui.lastKey};
}

// Opens the list, runs the keys and leaves it waiting, so that the screen can be read.
PickLayout OpenAndWait(Rig& rig, const std::vector<std::string>& items, int initial,
                       const std::string& title = "Title") {
  // PickList may write to its initial item, so it gets a local copy; the change is of no interest
  // here.
  int initialItem = initial;
  EXPECT_THROW(PickList(rig.ui, items, title, initialItem), platform::KeyScriptExhausted);
  // The layout depends on items and title only, so computing it again tells where the waiting list
  // stands.
  return ComputePickLayout(items, title);
}

// The text of the cells in the item area that carry the bar colour.
std::string BarText(const Rig& rig, const PickLayout& p) {
  for (int row = p.top + 1; row < p.bottom; ++row)
    for (int col = p.left + 1; col < p.right; ++col)
      if (rig.Attr(row, col) == 63) return rig.Cells(row, col, p.w);
  return "";
}

// R is the rows, C the columns, V those visible at once, and w the cell width. 40 items fill 20
// rows exactly and 45 fill 15, while 21 and 47 take 10 rows and leave the last column short. The
// inside of the box holds V cells with one separator between neighbours: three of width 8 need 3 *
// 8 + 2 = 26, so a left border at 27 puts the right one at 54. The bottom border lies R + 1 rows
// below the top.
TEST(PickLayout, RowsColumnsAndBox) {
  struct Case {
    const char* what;
    int n, width;
    std::string title;
    int w, R, C, V, top, left, bottom, right;
  } cases[] = {
      {"20 items: one column", 20, 8, "", 8, 20, 1, 1, 2, 36, 23, 45},
      {"21 items: no divisor, 10 rows", 21, 8, "", 8, 10, 3, 3, 7, 27, 18, 54},
      {"40 items", 40, 8, "", 8, 20, 2, 2, 2, 31, 23, 49},
      {"45 items", 45, 8, "", 8, 15, 3, 3, 5, 27, 21, 54},
      {"47 items", 47, 8, "", 8, 10, 5, 5, 7, 18, 18, 63},
      {"45 items of width 40: one visible column", 45, 40, "", 40, 15, 3, 1, 5, 20, 21, 61},
      {"300 names", 300, 12, "", 12, 20, 15, 5, 2, 8, 23, 73},
      {"a wide title widens the cells", 5, 8, std::string(30, 'X'), 30, 5, 1, 1, 10, 25, 16, 56},
      {"the title is trimmed", 5, 8, "  " + std::string(8, 'X') + "  ", 8, 5, 1, 1, 10, 36, 16, 45},
      {"items wider than the screen: one column of 78 cells", 2, 90, "", 78, 2, 1, 1, 11, 1, 14,
       80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PickLayout p = ComputePickLayout(Names(c.n, c.width), c.title);
    EXPECT_EQ(p.n, c.n);
    EXPECT_EQ(p.w, c.w);
    EXPECT_EQ(p.R, c.R);
    EXPECT_EQ(p.C, c.C);
    EXPECT_EQ(p.V, c.V);
    EXPECT_EQ((std::vector<int>{p.top, p.left, p.bottom, p.right}),
              (std::vector<int>{c.top, c.left, c.bottom, c.right}));
  }
  // Counting stops at the first empty item, so the B behind it is not part of the list.
  EXPECT_EQ(ComputePickLayout({"A", "", "B"}, "").n, 1);
  EXPECT_EQ(ComputePickLayout({}, "").n, 0);
}

TEST(PickList, Picture) {
  // 47 items 14 wide: 10 rows, 5 columns, 4 visible.
  const auto items = Names(47, 14);
  Rig rig;
  rig.FillPattern();
  const auto under = rig.Snapshot();
  PickLayout p = OpenAndWait(rig, items, 1, " Tables ");
  ASSERT_EQ((std::vector<int>{p.top, p.left, p.bottom, p.right}),
            (std::vector<int>{7, 10, 18, 70}));
  // The title is trimmed, and the range of visible columns stands at the right. The parts add up
  // to the box width: 1 + 6 + 40 + 2 + 11 + 1 = 61.
  EXPECT_EQ(rig.Cells(7, 10, 61), "╓Tables" + Lines(40) + "──1 to 4 of 5╖");
  // Items run down the columns, so neighbours in a row are R = 10 apart: 1, 11, 21 and 31.
  EXPECT_EQ(rig.Cells(8, 10, 61),
            "║" + items[0] + " " + items[10] + " " + items[20] + " " + items[30] + "║");
  EXPECT_EQ(rig.Cells(17, 10, 61),
            "║" + items[9] + " " + items[19] + " " + items[29] + " " + items[39] + "║");
  // The bar covers the 14 cells of the item but not the separator, which keeps the frame colour
  // 31.
  EXPECT_EQ(rig.Attrs(8, 11, 15),
            (std::vector<int>{63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 31}));
  EXPECT_EQ(rig.Attrs(8, 26, 2), (std::vector<int>{27, 27}));
  EXPECT_EQ(rig.Attrs(7, 11, 6), std::vector<int>(6, 27));
  // the clock, and no position indicator before the first key
  EXPECT_EQ(rig.Cells(18, 10, 61), "╙" + Lines(51) + "12:00:00╜");
  EXPECT_EQ(rig.Attrs(18, 62, 8), std::vector<int>(8, 27));
  EXPECT_FALSE(rig.grid().cursorVisible);
  // the box saved one column more than it draws
  EXPECT_EQ(rig.grid().Char(12, 71), under[((12 - 1) * 80 + 70) * 2]);

  Rig moved({KeyDown});
  OpenAndWait(moved, items, 1);
  // The position indicator appears with the first key and fills up with line characters. It uses
  // the frame colour, unlike the clock at the other end.
  EXPECT_EQ(moved.Cells(18, 11, 8), "2/47────");
  EXPECT_EQ(moved.Attrs(18, 11, 8), std::vector<int>(8, 31));
  EXPECT_EQ(BarText(moved, p), items[1]);
}

// cur is the item under the bar after the keys. initialOut shows that choosing does not move
// initialItem: in these tables it changes only where Down wraps past the last item or Home is
// pressed, and then becomes 1.
struct MoveCase {
  const char* what;
  int initial;
  std::vector<int> keys;
  int cur;
  std::string page;  // the range text (several columns) or the first shown item (one column)
  int initialOut;
};

// Each case runs twice from the same start. The first run adds Enter to learn the chosen item, and
// the second stops before it, while bar and page can still be seen.
void RunMoves(const std::vector<std::string>& items, const std::vector<MoveCase>& cases) {
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome chosen = Choose(items, c.initial, c.keys + std::vector<int>{KeyEnter});
    EXPECT_EQ(chosen.result, c.cur);
    EXPECT_EQ(chosen.initialItem, c.initialOut);

    Rig rig(c.keys);
    PickLayout p = OpenAndWait(rig, items, c.initial);
    EXPECT_EQ(BarText(rig, p), items[c.cur - 1]);
    if (p.V > 1) {
      const int length = static_cast<int>(c.page.size());
      // The range text ends right at the border with two line cells before it. It is plain ASCII,
      // so its byte length is also its width in cells.
      EXPECT_EQ(rig.Cells(p.top, p.right - length - 2, length + 2), "──" + c.page);
    } else {
      EXPECT_EQ(rig.Cells(p.top + 1, p.left + 1, p.w), c.page);
    }
  }
}

TEST(PickList, MovementsWithSeveralVisibleColumns) {
  // 47 items: 10 rows, columns 1..5, 4 visible
  const std::string first = "1 to 4 of 5", last = "2 to 5 of 5";
  // Right and Left move by 10 items, and fall back to Down or Up when no item lies there: 35 + 10
  // = 45 exists, but 38 + 10 = 48 does not, so the bar goes to 39. The case that pages back runs
  // 45, 41, 31, 21, 11 and then 10, whose column was hidden, so it becomes the first one shown.
  // Entering a hidden column from the left makes it the last one shown instead.
  RunMoves(Names(47, 14),
           {
               {"Down moves one row", 1, {KeyDown}, 2, first, 1},
               {"Space is Down", 1, {' '}, 2, first, 1},
               {"Down from the bottom row goes to the next column", 1, Repeat(KeyDown, 10), 11,
                first, 1},
               {"Down into a hidden column makes it the last visible", 40, {KeyDown}, 41, last, 40},
               {"Down on the last item wraps and sets initialItem", 47, {KeyDown}, 1, first, 1},
               {"Up on the first item goes to the last", 1, {KeyUp}, 47, last, 1},
               {"Up into a hidden column starts the page with it", 45,
                std::vector<int>{KeyPgUp, KeyLeft, KeyLeft, KeyLeft, KeyUp}, 10, first, 45},
               {"Right keeps the row", 1, {KeyRight}, 11, first, 1},
               {"Tab is Right", 1, {KeyTab}, 11, first, 1},
               {"Right into a hidden column", 35, {KeyRight}, 45, last, 35},
               {"Right in the last column acts as Down", 41, {KeyRight}, 42, last, 41},
               {"Right without an item R further acts as Down", 38, {KeyRight}, 39, first, 38},
               {"Left in the first column acts as Up", 1, {KeyLeft}, 47, last, 1},
               {"Left into a hidden column", 45, Repeat(KeyLeft, 4), 5, first, 45},
               {"Shift-Tab is Left", 11, {KeyShiftTab}, 1, first, 11},
               {"PgDn goes to the column's last item", 3, {KeyPgDn}, 10, first, 3},
               {"PgDn in the short last column", 42, {KeyPgDn}, 47, last, 42},
               {"PgUp goes to the column's first item", 15, {KeyPgUp}, 11, first, 15},
               {"Home from another page", 45, {KeyHome}, 1, first, 1},
               {"End", 1, {KeyEnd}, 47, last, 1},
               {"an initial item on a hidden column", 45, {}, 45, last, 45},
               {"an initial item outside the list starts on item 1", 0, {}, 1, first, 0},
               {"an initial item past the list starts on item 1", 99, {}, 1, first, 99},
           });
}

TEST(PickList, MovementsWithOneVisibleColumn) {
  // 45 items 40 wide: 15 rows in 3 columns, one visible, scrolling through all 45
  const auto items = Names(45, 40);
  // With one visible column the page is a window of 15 items that can start anywhere. Fifteen
  // Downs from item 1 reach 16 and move the window by a single line, to start at item 2. PgDn from
  // 3 adds 15 to both bar and window, giving 18 in a page that starts at 16. The last window
  // starts at 45 - 15 + 1 = 31, which is items[30].
  RunMoves(
      items,
      {
          {"Down within the page", 1, {KeyDown}, 2, items[0], 1},
          {"Down from the bottom row scrolls one line", 1, Repeat(KeyDown, 15), 16, items[1], 1},
          {"Up from the top row scrolls back one line", 16, {KeyUp}, 15, items[14], 16},
          {"Up on the first item goes to the last", 1, {KeyUp}, 45, items[30], 1},
          {"Down on the last item wraps and sets initialItem", 45, {KeyDown}, 1, items[0], 1},
          {"Right is Down, Left is Up", 1, {KeyRight, KeyRight, KeyLeft}, 2, items[0], 1},
          {"PgDn keeps the row", 3, {KeyPgDn}, 18, items[15], 3},
          {"PgDn near the end goes to the last item", 1, {KeyPgDn, KeyPgDn}, 45, items[30], 1},
          {"PgUp keeps the row", 20, {KeyPgUp}, 5, items[0], 20},
          {"PgUp on the first page goes to the first item", 5, {KeyPgUp}, 1, items[0], 5},
          {"Home", 40, {KeyHome}, 1, items[0], 1},
          {"End", 1, {KeyEnd}, 45, items[30], 1},
          {"an initial item on a later page", 40, {}, 40, items[30], 40},
      });
}

// The search begins behind the current item and wraps round to it. From CUST, C finds CLIENT, and
// a second C comes back to CUST. On ORDERS a second O ends on the same item, which counts as a
// match and does not beep. For "_x1" the underscore is skipped and X is the letter compared.
TEST(PickList, TypeAheadFindsTheNextItemWithThatLetter) {
  const std::vector<std::string> tables{"CUST.DBF", "CLIENT.DBF", "ORDERS.DBF"};
  const std::vector<std::string> odd{"_x1", "9LIVES", "--"};
  struct Case {
    const char* what;
    // A reference is enough because both lists outlive the table.
    const std::vector<std::string>& items;
    std::vector<int> keys;
    int result;
    int beeps;
  } cases[] = {
      {"C moves to the next C", tables, {'C'}, 2, 0},
      {"C twice comes back round", tables, {'C', 'C'}, 1, 0},
      {"lower case", tables, {'c'}, 2, 0},
      {"no match beeps", tables, {'Z'}, 1, 1},
      {"from the last item the search starts at the first", tables, {'o', 'O'}, 3, 0},
      {"the first letter or digit counts", odd, {'9', 'X'}, 1, 0},
      {"punctuation is no type-ahead key", odd, {'-'}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.keys + std::vector<int>{KeyEnter});
    int initialItem = 1;
    EXPECT_EQ(Packed(PickList(rig.ui, c.items, "", initialItem)), c.result);
    EXPECT_EQ(rig.ui.beeps, c.beeps);
    EXPECT_EQ(rig.console.beeps(), c.beeps);  // the beep reaches the terminal
    // the hidden text cursor is left on the chosen item
    PickLayout p = ComputePickLayout(c.items, "");
    // These lists have one column, so the item number is also the row offset from the top border.
    EXPECT_EQ(rig.grid().cursorRow, p.top + c.result);
    EXPECT_EQ(rig.grid().cursorColumn, p.left + 1);
    EXPECT_FALSE(rig.grid().cursorVisible);
  }
}

TEST(PickList, TypeAheadOntoAHiddenColumnTurnsThePage) {
  auto items = Names(47, 14);
  // Index 44 is item 45, in the fifth column, which is hidden at first. The short name also shows
  // that the bar is filled with blanks to the full width of 14.
  items[44] = "ZED";
  Rig rig({'z'});
  PickLayout p = OpenAndWait(rig, items, 1);
  EXPECT_EQ(BarText(rig, p), "ZED" + std::string(11, ' '));
  EXPECT_EQ(rig.Cells(p.top, p.right - 13, 13), "──2 to 5 of 5");
}

// Function keys, Ins and Del end the list and report the item under the bar, so a caller can act
// on it. Enter and Esc keep their own results, and the ignored keys must leave both bar and list
// as they were.
TEST(PickList, KeysThatEndTheList) {
  struct Case {
    const char* what;
    int initial;
    std::vector<int> keys;
    int result;
    int lastKey;
  } cases[] = {
      {"Enter chooses", 7, {KeyEnter}, 7, 13},
      {"Esc", 7, {KeyEsc}, -1, 27},
      {"F3 on item 7", 7, {KeyF3}, -9, 61},
      {"F2 on item 1", 1, {KeyF2}, -3, 60},
      {"F10", 7, {KeyF10}, -9, 68},
      {"Ins", 7, {KeyIns}, -9, 82},
      {"Del", 7, {KeyDel}, -9, 83},
      {"keys without a meaning are ignored",
       7,
       {KeyCtrlPgDn, KeyAltS, '+', 1, KeyBackspace, KeyEnter},
       7,
       13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = Choose(Names(10, 6), c.initial, c.keys);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.lastKey, c.lastKey);
  }
}

// An item chosen in the help menu acts as if its key had been pressed in the list. With the bar on
// item 4, L picks "cLone HDR (F6)", so the list ends with F6: result -(4 + 2) = -6 and scan code
// 64. "Sort (F10)" is read as F1 and opens the menu again, which is why that script needs Q to
// finish. Esc in the navigation menu leads back to the list and not to the help menu, as the Enter
// after it chooses item 4.
TEST(PickList, HelpMenuItemsBecomeKeys) {
  const std::string other =
      "Enter=Choose,Del=Erase(On Index),Quit (F10),+=Mark,eXit (Alt-X),Sort (F10),Ins=Add,"
      "esCape=Leave";
  struct Case {
    const char* what;
    std::string legend;
    std::vector<int> keys;
    int result;
    int lastKey;
  } cases[] = {
      {"a function-key label", FileLegend, {KeyF1, 'L'}, -6, 64},
      {"deLete=Erase is Del", FileLegend,
       std::vector<int>{KeyF1} + Repeat(KeyDown, 9) + std::vector<int>{KeyEnter}, -6, 83},
      {"Enter=", FileLegend, {KeyF1, 'E'}, 4, 13},
      {"esc=", FileLegend, {KeyF1, 'U'}, -1, 27},
      {"Esc in the menu goes on waiting", FileLegend, {KeyF1, KeyEsc, KeyEnter}, 4, 13},
      {"Help (F1) opens the menu again", FileLegend, {KeyF1, 'H', 'R'}, -6, 60},
      {"navigation: End", FileLegend, {KeyF1, 'K', 'E', KeyEnter}, 10, 13},
      {"navigation: Home", FileLegend, {KeyF1, 'K', 'H', KeyEnter}, 1, 13},
      {"navigation: pgDn", FileLegend, {KeyF1, 'K', 'D', KeyEnter}, 10, 13},
      {"navigation: pgUp", FileLegend, {KeyF1, 'K', 'U', KeyEnter}, 1, 13},
      {"navigation: the arrows give nothing", FileLegend,
       std::vector<int>{KeyF1, 'K'} + Repeat(KeyDown, 4) + std::vector<int>{KeyEnter, KeyEnter}, 4,
       13},
      {"Esc in the navigation menu", FileLegend, {KeyF1, 'K', KeyEsc, KeyEnter}, 4, 13},
      {"only a lower-case d makes Del", other, {KeyF1, 'D', KeyEnter}, 4, 13},
      {"Q... is F10", other, {KeyF1, 'Q'}, -6, 68},
      {"a two-digit label gives its first digit", other, {KeyF1, 'S', 'Q'}, -6, 68},
      {"+= is the plus key, which does nothing", other, {KeyF1, 'M', KeyEnter}, 4, 13},
      {"Alt-X is ignored", other, {KeyF1, 'X', KeyEnter}, 4, 13},
      {"I... is Ins", other, {KeyF1, 'I'}, -6, 82},
      {"es in any case is Esc", other, {KeyF1, 'C'}, -1, 27},
      {"no legend, no menu", "", {KeyF1, KeyEnter}, 4, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ten items stand in one column, so PgDn and End both reach 10, and PgUp and Home both reach
    // 1.
    Outcome o = Choose(Names(10, 6), 4, c.keys, c.legend);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.lastKey, c.lastKey);
  }
}

TEST(PickList, HelpAndNavigationMenusNestAndRestoreTheScreen) {
  const auto items = Names(10, 6);
  Rig open({KeyF1, 'K'});
  open.ui.currentLegend = FileLegend;
  PickLayout p = OpenAndWait(open, items, 4);
  // The three windows are the list, the help menu and the navigation menu over it.
  EXPECT_EQ(open.ui.screen().windowDepth(), 3);
  // The help menu, too low for two rows below item 4, is moved up (12 items from row 6);
  // the navigation menu stands over it three rows below item 4, halfway across the list.
  EXPECT_EQ(open.Cells(5, p.left + 1 + 2, 8), "Options:");
  // Item 4 stands on row p.top + 4. The navigation items begin three rows below it, which puts
  // their title, in the border, two rows below.
  EXPECT_EQ(open.Cells(p.top + 4 + 2, p.left + (p.right - p.left) / 2, 17), "Cursor Navigation");
  EXPECT_EQ(open.Cells(6, p.left + 3, 9), "Help (F1)");

  Rig closed({KeyF1, 'K', KeyEsc, KeyEsc, KeyEsc});
  closed.ui.currentLegend = FileLegend;
  closed.FillPattern();
  const auto before = closed.Snapshot();
  int initialItem = 4;
  EXPECT_EQ(Packed(PickList(closed.ui, items, "Title", initialItem)), -1);
  EXPECT_EQ(closed.ui.screen().windowDepth(), 0);
  EXPECT_EQ(closed.Snapshot(), before);
}

// 75 and 77 are the scan codes of Left and Right. After one of them the list is shown even for a
// single item; otherwise that item is returned without waiting for a key.
TEST(PickList, ASingleItemIsChosenAtOnceUnlessLeftOrRightLed) {
  struct Case {
    uint8_t lastKey;
    bool shown;
  } cases[] = {{'0', false}, {13, false}, {75, true}, {77, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastKey);
    // The cases that must not wait get no keys, so a list that opened by mistake would throw.
    Rig rig(c.shown ? std::vector<int>{KeyEsc} : std::vector<int>{});
    rig.ui.lastKey = c.lastKey;
    const auto before = rig.Snapshot();
    int initialItem = 1;
    EXPECT_EQ(Packed(PickList(rig.ui, {"ONLY.DBF"}, "Title", initialItem)), c.shown ? -1 : 1);
    EXPECT_EQ(rig.console.idleWaits() > 0, c.shown);
    EXPECT_EQ(rig.Snapshot(), before);
  }
}

// lastKey is not set to Left or Right here, so the option alone makes the list wait. The outcome
// carries the full key code, not the one-byte form found in lastKey.
TEST(PickList, ASingleItemCanBeShownOnRequest) {
  Rig rig({KeyF4});
  int initialItem = 1;
  const PickOutcome outcome =
      PickList(rig.ui, {"ONLY.DBF"}, "Title", initialItem, PickOptions{.showSingleItem = true});
  EXPECT_EQ(outcome.kind, PickOutcome::Kind::Key);
  EXPECT_EQ(outcome.key, KeyF4);
  EXPECT_EQ(outcome.item, 1);
}

// An empty first item makes the list empty even though another follows. The result is the same as
// for Esc, and no key is read.
TEST(PickList, AnEmptyListDrawsNothing) {
  for (const std::vector<std::string>& items :
       {std::vector<std::string>{}, std::vector<std::string>{"", "A"}}) {
    Rig rig;
    const auto before = rig.Snapshot();
    int initialItem = 1;
    EXPECT_EQ(Packed(PickList(rig.ui, items, "Title", initialItem)), -1);
    EXPECT_EQ(rig.Snapshot(), before);
  }
}

// Everything a list writes, clock, position indicator and title included, stays inside
// its saved rectangle, so nothing is left behind when it closes.
TEST(PickList, NarrowBoxesAndLongTitlesStayInsideTheBox) {
  struct Case {
    const char* what;
    std::vector<std::string> items;
    std::string title;
    std::string bottomRow;  // the box's bottom border after one key
    std::string topRow;
  } cases[] = {
      {"a box too narrow for the clock", {"AB", "CD", "EF"}, "", "╙2/╜", "╓──╖"},
      {"a title wider than the visible column", Names(45, 40), std::string(100, 'W'),
       "╙2/45────" + Lines(24) + "12:00:00╜", "╓" + std::string(40, 'W') + "╖"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig({KeyDown});
    rig.FillPattern();
    const auto under = rig.Snapshot();
    PickLayout p = OpenAndWait(rig, c.items, 1, c.title);
    const int width = p.right - p.left + 1;
    EXPECT_EQ(rig.Cells(p.bottom, p.left, width), c.bottomRow);
    EXPECT_EQ(rig.Cells(p.top, p.left, width), c.topRow);
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        // The saved rectangle reaches one column past the right border, so that column is left out
        // of the comparison too.
        if (row >= p.top && row <= p.bottom && col >= p.left && col <= p.right + 1) continue;
        const size_t at = static_cast<size_t>(((row - 1) * 80 + col - 1) * 2);
        // ASSERT stops at the first wrong cell, where EXPECT could report up to 2000 of them.
        ASSERT_EQ(rig.grid().Char(row, col), under[at]) << row << "," << col;
        ASSERT_EQ(rig.grid().Attr(row, col), under[at + 1]) << row << "," << col;
      }
  }
}

// A name longer than the screen is wide (file names may run to 255 bytes) is cut at the
// frame: the box stays on the screen and closing it puts back every cell.
TEST(PickList, ItemsWiderThanTheScreenAreCutAtTheFrame) {
  const auto items = Names(3, 90);
  const std::string title(90, 'W');
  Rig open({KeyDown});
  PickLayout p = OpenAndWait(open, items, 1, title);
  EXPECT_EQ(p.left, 1);
  EXPECT_EQ(p.right, 80);
  EXPECT_EQ(open.Row(p.top), "╓" + std::string(78, 'W') + "╖");
  // Item 2 stands two rows below the top border and carries the bar after the one Down.
  EXPECT_EQ(open.Row(p.top + 2), "║" + items[1].substr(0, 78) + "║");
  EXPECT_EQ(open.Attrs(p.top + 2, 2, 78), std::vector<int>(78, 63));
  EXPECT_EQ(open.Row(p.top + 3), "║" + items[2].substr(0, 78) + "║");
  EXPECT_EQ(open.Row(p.bottom), "╙2/3────" + Lines(63) + "12:00:00╜");

  // The box already ends at column 80, so the extra column that a list saves on its right would
  // lie off the screen. A second run with Esc checks that closing such a box still puts back the
  // whole pattern.
  Rig closed({KeyDown, KeyEsc});
  closed.FillPattern();
  const auto before = closed.Snapshot();
  int initialItem = 1;
  EXPECT_EQ(Packed(PickList(closed.ui, items, title, initialItem)), -1);
  EXPECT_EQ(closed.Snapshot(), before);
}

}  // namespace
}  // namespace tabulon::ui::testing
