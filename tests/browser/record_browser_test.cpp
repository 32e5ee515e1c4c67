/*
 * Drives the record browser with scripted keys over small tables built in the test, then checks
 * what the user would see and what the file holds. A test builds a table, hands it to a BrowserRun
 * (a second argument of false starts it in the list view), sets the start record, search text or
 * fault hook it needs, and only then calls Run with the keys. ASSERT_FALSE on Run says that the
 * keys ran out with the browser still in use; a browser that ended gives a value equal to Ended().
 * After Run the same object gives the screen rows, attributes, browser state, messages and file
 * bytes.
 */
#include "browser/record_browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "browser/browser.h"
#include "browser/browser_fixture.h"
#include "dbf/record_access.h"
#include "platform/key_codes.h"
#include "ui/menu_box.h"

namespace tabulon::testing {
namespace {

// A row of a Numbered table that shows record n.
std::string Rec(int64_t n) {
  // The closing blank keeps record 1 from matching the row of record 10. The left edge is part of
  // the text, so the row of a deleted record, which starts with an asterisk, does not match.
  return "│R" + std::to_string(n) + " ";
}

// compare stops at the end of the text, so a row shorter than the prefix is unequal and no range
// error arises.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The piece is a string and not a char because a line-drawing character takes several bytes in
// UTF-8.
std::string Rep(const std::string& c, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += c;
  return s;
}

TableBuilder NameAge(int n) {
  TableBuilder b;
  b.AddField("NAME", 'C', 10).AddField("AGE", 'N', 3);
  // Record 2 alone carries the deletion flag; the tests of the mark and of the status line rely on
  // that.
  for (int i = 1; i <= n; ++i) b.AddRecord({"R" + std::to_string(i), std::to_string(i)}, i == 2);
  return b;
}

TEST(RecordBrowser, ListViewShowsHeaderRecordsBodyAndBottomEdge) {
  BrowserRun r(NameAge(5), false);
  ASSERT_FALSE(r.Run({}));
  EXPECT_EQ(r.Text(1), "┌NAME──────┬AGE┐");
  EXPECT_EQ(r.Text(2), "│R1        │1  │");
  // The deletion mark takes the place of the left edge in column 1, so the values keep their
  // columns.
  EXPECT_EQ(r.Text(3), "*R2        │2  │");
  EXPECT_EQ(r.Text(6), "│R5        │5  │");
  // Rows 2 to 23 hold records, 22 to a page. Five records fill rows 2 to 6, and the rest keep
  // their column edges.
  for (int row = 7; row <= 23; ++row) EXPECT_EQ(r.Text(row), "│          │   │") << row;
  EXPECT_EQ(r.Text(24), "└NAME──────┴AGE┘");
  std::string status = "1/5 " + r.session.table.path + " Search: ";
  // resize would cut a longer status without a word, and the comparison below would then fail for
  // the wrong reason. The path is part of the text, so the directory of the run has to be short
  // enough.
  ASSERT_LE(status.size(), 71u);
  status.resize(71, ' ');
  EXPECT_EQ(r.Text(25), status + r.clock.TimeOfDay());  // the clock at column 72
  EXPECT_EQ(r.Attr(25, 72), 27);                        // the clock, in the accent colour
  EXPECT_EQ(r.Attr(25, 1), 31);
  // NAME is 10 wide and starts after the edge in column 1, so its cell covers columns 2 to 11.
  EXPECT_EQ(r.AttrOf(2, 2, 11), 112);  // the current cell
  EXPECT_EQ(r.AttrOf(3, 2, 11), 31);
  EXPECT_EQ(r.Attr(3, 1), 31);  // the deletion mark
  EXPECT_EQ(r.Attr(2, 1), 27);
  EXPECT_EQ(r.Attr(1, 5), 27);
  EXPECT_TRUE(r.Messages().empty());
}

TEST(RecordBrowser, ListViewCursorNeverGoesBelowTheLastRecord) {
  BrowserRun r(NameAge(5), false);
  // Ten Downs are more than the four that reach record 5. With record 1 at the top, record n
  // stands on row n + 1, hence row 6.
  ASSERT_FALSE(r.Run(std::vector<int>(10, KeyDown)));
  EXPECT_EQ(r.session.browser.cursorRow, 6);
  EXPECT_EQ(r.Text(25).substr(0, 4), "5/5 ");
}

TEST(RecordBrowser, FieldViewShowsTheFormAndItsStatusLine) {
  BrowserRun r(NameAge(5));
  r.session.searchText = "SMITH";
  ASSERT_FALSE(r.Run({KeyPgDn}));
  // The form stretches its last field to the screen edge: 1 + 10 + 1 + 3 + 64 + 1 = 80 columns.
  EXPECT_EQ(r.Text(1), "┌NAME──────┬AGE" + Rep("─", 64) + "┐");
  EXPECT_EQ(r.Text(2), "│R2        │2  " + std::string(64, ' ') + "│");
  EXPECT_EQ(r.Text(3), "└──────────┴───" + Rep("─", 64) + "┘");
  for (int row = 4; row <= 24; ++row) EXPECT_EQ(r.Text(row), "") << row;
  const std::string status = "2/5 Deleted " + r.session.table.path + " Search: SMITH";
  EXPECT_EQ(r.Text(25).substr(0, status.size()), status);
  EXPECT_EQ(r.AttrOf(2, 2, 11), 112);
  // AGE starts at column 13, after an edge, ten columns of NAME and another edge. It is not the
  // current field, so it keeps the plain value attribute.
  EXPECT_EQ(r.AttrOf(2, 13, 15), 27);
  EXPECT_EQ(r.AttrOf(1, 1, 80), 27);
}

TEST(RecordBrowser, ListViewPgDnReachesARecordJustBelowThePage) {
  // 23 records: the page shows 1-22, and PgDn brings the last page with record 23
  BrowserRun r(Numbered(23), false);
  // The last page is a full one: its top is 23 - 22 + 1 = 2, not 23.
  ASSERT_FALSE(r.Run({KeyPgDn}));
  EXPECT_EQ(r.session.browser.topRecord, 2);
  EXPECT_TRUE(StartsWith(r.Text(23), Rec(23)));
  // With exactly 22 records the last page is also the first, so PgDn has nowhere to go.
  BrowserRun full(Numbered(22), false);
  ASSERT_FALSE(full.Run({KeyPgDn}));
  EXPECT_EQ(full.session.browser.topRecord, 1);  // nothing below the page
}

TEST(RecordBrowser, ListViewPagesWithinTheTable) {
  struct Case {
    std::vector<int> keys;
    int64_t top;
  };
  // With 30 records the last full page starts at 30 - 21 = 9. PgDn from record 1 would pass that,
  // so it stops at 9, and a second PgDn stays there.
  const std::vector<Case> cases = {
      {{KeyPgDn}, 9},
      {{KeyPgDn, KeyPgDn}, 9},
      {{KeyEnd}, 9},
      {{KeyPgDn, KeyPgUp}, 1},
      {{KeyEnd, KeyHome}, 1},
      {{KeyPgDn, KeyUp}, 8},  // at row 2, Up brings the record before the page
      {{KeyCtrlEnd, KeyCtrlHome}, 1},
  };
  for (const Case& c : cases) {
    BrowserRun r(Numbered(30), false);
    ASSERT_FALSE(r.Run(c.keys));
    EXPECT_EQ(r.session.browser.topRecord, c.top) << ::testing::PrintToString(c.keys);
    EXPECT_TRUE(StartsWith(r.Text(2), Rec(c.top)));
    // Row 23 is the 22nd row of the page, so it shows the top record plus 21. This catches a page
    // whose first row is right but whose rest was not redrawn.
    EXPECT_TRUE(StartsWith(r.Text(23), Rec(c.top + 21)));
  }
}

TEST(RecordBrowser, ListViewCursorStaysOnRowsThatHoldRecords) {
  struct Case {
    std::vector<int> keys;
    int row;
    int field;
  };
  TableBuilder b;
  b.AddField("A", 'C', 3).AddField("B", 'C', 3);
  for (int i = 1; i <= 10; ++i) b.AddRecord({"a" + std::to_string(i), "b" + std::to_string(i)});
  // Parentheses matter here: this is nine copies of KeyDown, which take the cursor from record 1
  // on row 2 to record 10 on row 11.
  std::vector<int> toRecord10(9, KeyDown);
  const std::vector<Case> cases = {
      {toRecord10, 11, 1},
      {toRecord10 + std::vector<int>{KeyDown}, 11, 1},        // nothing below
      {toRecord10 + std::vector<int>{KeyTab, KeyTab}, 2, 1},  // wraps to row 2
      {{KeyShiftTab}, 11, 2},                                 // back to record 10
      {{KeyTab, KeyRight}, 3, 1},                             // a grid that fits: Right acts as Tab
      {{KeyLeft}, 11, 2},
      {{KeyDown, KeyUp, KeyUp}, 2, 1},
  };
  for (const Case& c : cases) {
    BrowserRun r(b, false);
    ASSERT_FALSE(r.Run(c.keys));
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    EXPECT_EQ(r.session.browser.cursorRow, c.row);
    EXPECT_EQ(r.session.browser.currentField, c.field);
    // The ten records fit on one page, so wrapping moves the cursor alone and must not scroll.
    EXPECT_EQ(r.session.browser.topRecord, 1);
    // Both fields are 3 wide: A covers columns 2 to 4, the edge is column 5, and B covers 6 to 8.
    const int col = c.field == 1 ? 2 : 6;
    EXPECT_EQ(r.AttrOf(c.row, col, col + 2), 112);
  }
}

TEST(RecordBrowser, FieldViewTabWrapsWithinTheForm) {
  struct Case {
    std::vector<int> keys;
    int field;
  };
  // With two fields, one step in either direction from field 1 lands on field 2, and a second step
  // in the same direction comes back to field 1.
  const std::vector<Case> cases = {
      {{KeyTab}, 2}, {{KeyTab, KeyTab}, 1},    {{KeyShiftTab}, 2},  {{KeyDown}, 2},
      {{KeyUp}, 2},  {{KeyRight, KeyLeft}, 1}, {{KeyCtrlRight}, 2}, {{KeyTab, KeyCtrlLeft}, 1},
  };
  for (const Case& c : cases) {
    BrowserRun r(NameAge(3));
    ASSERT_FALSE(r.Run(c.keys));
    EXPECT_EQ(r.session.browser.currentField, c.field) << ::testing::PrintToString(c.keys);
  }
}

TEST(RecordBrowser, FieldViewPagesThroughRecords) {
  struct Case {
    std::vector<int> keys;
    int64_t record;
  };
  // PgUp on record 1 and PgDn on record 10 stay where they are; record paging does not wrap as the
  // fields do.
  const std::vector<Case> cases = {
      {{KeyPgDn, KeyPgDn}, 3}, {{KeyPgUp}, 1},         {{KeyEnd}, 10},
      {{KeyEnd, KeyPgDn}, 10}, {{KeyEnd, KeyHome}, 1}, {{KeyEnd, KeyPgUp}, 9},
  };
  for (const Case& c : cases) {
    BrowserRun r(Numbered(10));
    ASSERT_FALSE(r.Run(c.keys));
    EXPECT_EQ(r.session.browser.currentRecord, c.record) << ::testing::PrintToString(c.keys);
    EXPECT_TRUE(StartsWith(r.Text(2), Rec(c.record)));
  }
}

TEST(RecordBrowser, FormTallerThanTheScreenScrollsToItsLastField) {
  TableBuilder b;
  // Two fields of 30 to a band: 500 bands.
  for (int i = 1; i <= 1000; ++i) b.AddField("F" + std::to_string(i), 'C', 30);
  std::vector<std::string> values;
  for (int i = 1; i <= 1000; ++i) values.push_back("v" + std::to_string(i));
  b.AddRecord(values);
  BrowserRun r(b);
  // 499 Downs bring the last band to the top, so the remaining ones check that scrolling stops
  // there.
  ASSERT_FALSE(r.Run(std::vector<int>(600, KeyDown) + std::vector<int>{KeyTab}));
  // A band takes two lines, names and values, and the form closes with one bottom edge: 2 * 500 +
  // 1 = 1001.
  EXPECT_EQ(r.session.browser.lastFormLine, 1001);
  EXPECT_EQ(r.session.browser.formScroll, 499);
  EXPECT_EQ(r.session.browser.currentField, 1000);
  // With s bands scrolled away, the first field shown is 2 * s + 1: 499 gives F999 here, and 29
  // gives v59 in the second run below.
  EXPECT_TRUE(StartsWith(r.Text(1), "├F999─"));
  EXPECT_TRUE(StartsWith(r.Text(2), "│v999 "));
  EXPECT_NE(r.Row(2).find("│v1000 "), std::string::npos);
  // The second field of a band starts after an edge, 30 columns and another edge, at column 33,
  // and ends at 62.
  EXPECT_EQ(r.AttrOf(2, 33, 62), 112);
  EXPECT_TRUE(StartsWith(r.Text(3), "└─"));
  EXPECT_EQ(r.Text(4), "");
  // Up brings the band before back.
  BrowserRun up(b);
  ASSERT_FALSE(up.Run(std::vector<int>(30, KeyDown) + std::vector<int>{KeyUp}));
  EXPECT_EQ(up.session.browser.formScroll, 29);
  EXPECT_TRUE(StartsWith(up.Text(2), "│v59 "));
}

TEST(RecordBrowser, ListViewScrollsByFieldAndToTheLastColumns) {
  // Five fields of 30: the line is 156 columns long.
  TableBuilder b;
  for (int i = 1; i <= 5; ++i) b.AddField("F" + std::to_string(i), 'C', 30);
  b.AddRecord({"a", "b", "c", "d", "e"});
  struct Case {
    std::vector<int> keys;
    int firstVisible;
    std::string row1Start;
  };
  // Scrolling stops at the first field from which the end of the line fits. From F3 on, 94 columns
  // remain, which is too many; from F4 on it is 63, so F4 is the last stop for Right and for
  // Ctrl-Right.
  const std::vector<Case> cases = {
      {{KeyRight}, 2, "┬F2"},
      {{KeyRight, KeyRight, KeyLeft}, 2, "┬F2"},
      {{KeyCtrlRight}, 4, "┬F4"},
      {{KeyCtrlRight, KeyCtrlLeft}, 1, "┌F1"},
      {std::vector<int>(6, KeyRight), 4, "┬F4"},  // then Right moves as Tab
  };
  for (const Case& c : cases) {
    BrowserRun r(b, false);
    ASSERT_FALSE(r.Run(c.keys));
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    EXPECT_EQ(r.session.browser.firstVisibleField, c.firstVisible);
    EXPECT_EQ(r.Text(1).substr(0, c.row1Start.size()), c.row1Start);
    // The current field must not be left behind to the left of the screen when the grid scrolls.
    EXPECT_GE(r.session.browser.currentField, c.firstVisible);
  }
}

TEST(RecordBrowser, ScrollingStopsWhenTheLastFieldIsFirstOnTheScreen) {
  // A last field wider than the screen (the list view before any field view).
  TableBuilder b;
  b.AddField("A", 'C', 5).AddField("B", 'C', 300);
  b.AddRecord({"a", "b"});
  // B never fits whole, so a stop based only on the end of the line becoming visible would not be
  // reached. Stepping and jumping must both halt at field 2.
  for (const std::vector<int>& keys :
       {std::vector<int>{KeyRight, KeyRight, KeyRight}, std::vector<int>{KeyCtrlRight}}) {
    BrowserRun r(b, false);
    ASSERT_FALSE(r.Run(keys));
    EXPECT_EQ(r.session.browser.firstVisibleField, 2);
    EXPECT_EQ(r.session.browser.currentField, 2);
    EXPECT_TRUE(StartsWith(r.Text(1), "┬B───"));
    // The mark of the 300-wide cell is clipped at the right edge of the screen, column 80.
    EXPECT_EQ(r.AttrOf(2, 2, 80), 112);
  }
}

TEST(RecordBrowser, CtrlRightOnANarrowGridChangesNothing) {
  TableBuilder b;
  b.AddField("A", 'C', 30).AddField("B", 'C', 27);  // a line of 60 columns
  b.AddRecord({"x", "y"});
  BrowserRun before(b, false);
  ASSERT_FALSE(before.Run({}));
  BrowserRun after(b, false);
  ASSERT_FALSE(after.Run({KeyCtrlRight}));
  // Rows 1-24, characters and attributes (row 25 names each run's own directory).
  const auto& a = after.console.grid().bytes();
  const auto& b0 = before.console.grid().bytes();
  // A row is 80 cells of two bytes, a character and its attribute, so 24 rows are 24 * 160 bytes.
  // Any change of text or colour shows up here.
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 24 * 160, b0.begin()));
  EXPECT_EQ(after.session.browser.scrollColumn, 1);
}

TEST(RecordBrowser, ResizeLoopWidensOrRestoresTheColumn) {
  struct Case {
    std::vector<int> keys;
    int width;
  };
  std::vector<int> tenRight(10, KeyRight);
  // The width starts at 10. Esc drops the change and Enter keeps it; a letter typed meanwhile has
  // no effect. 80 Rights would give 90 but stop at 78, which leaves room for the two edges, and 12
  // Lefts would give -2 but stop at 1.
  const std::vector<Case> cases = {
      {std::vector<int>{KeyF4} + tenRight + std::vector<int>{KeyEsc}, 10},
      {std::vector<int>{KeyF4} + tenRight + std::vector<int>{KeyEnter}, 20},
      {{KeyF4, KeyLeft, KeyLeft, 'x', KeyEnter}, 8},
      {std::vector<int>{KeyF4} + std::vector<int>(80, KeyRight) + std::vector<int>{KeyEnter}, 78},
      {std::vector<int>{KeyF4} + std::vector<int>(12, KeyLeft) + std::vector<int>{KeyEnter}, 1},
  };
  for (const Case& c : cases) {
    BrowserRun r(NameAge(3), false);
    ASSERT_FALSE(r.Run(c.keys));
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    EXPECT_EQ(r.session.table.field(1).displayWidth(), c.width);
    // A column is at least as wide as its name, four letters for NAME. At width 1, AGE therefore
    // starts at 2 + 4 + 1 = 7; at width 20 it starts at 23.
    EXPECT_EQ(r.session.table.field(2).gridColumn(), 2 + std::max(c.width, 4) + 1);
    // The marked cell follows the display width, not the wider column that the name may force: at
    // width 1 only column 2 is marked.
    EXPECT_EQ(r.AttrOf(2, 2, 1 + c.width), 112);
  }
}

TEST(RecordBrowser, GoRecordTakesOnlyANumberOfARecord) {
  struct Case {
    std::string typed;
    int64_t record;
  };
  // Leading blanks are accepted. Zero, a number past the last record, a negative number, letters
  // and an empty entry all leave record 1 current.
  const std::vector<Case> cases = {{"7", 7},   {"  10", 10}, {"0", 1}, {"11", 1},
                                   {"abc", 1}, {"-3", 1},    {"", 1}};
  for (const Case& c : cases) {
    BrowserRun r(Numbered(10));
    ASSERT_FALSE(r.Run(std::vector<int>{KeyAltG} + Keys(c.typed) + std::vector<int>{KeyEnter}));
    EXPECT_EQ(r.session.browser.currentRecord, c.record) << '"' << c.typed << '"';
    // The length is that of the record number plus the three characters of "/10".
    EXPECT_EQ(r.Text(25).substr(0, 3 + std::to_string(c.record).size()),
              std::to_string(c.record) + "/10");
  }
  BrowserRun list(Numbered(30), false);
  ASSERT_FALSE(list.Run(std::vector<int>{KeyAltG} + Keys("12") + std::vector<int>{KeyEnter}));
  EXPECT_EQ(list.session.browser.topRecord, 12);
  EXPECT_TRUE(StartsWith(list.Text(2), Rec(12)));
}

// The box takes every record number a header can count: 10 digits, an 11th replaces the
// 10th. A record the file does not hold gives its read error, and the browser is there.
TEST(RecordBrowser, GoRecordTakesTenDigits) {
  struct Case {
    std::string typed;
    int64_t record;
  };
  // 3999999999 does not fit a signed 32-bit integer, so record numbers have to stay 64-bit all the
  // way. In the 11-digit case the last 1 replaces the 0 in tenth place, giving 1234567891.
  // 4000000001 is one past the count in the header, so it is refused without a message.
  const std::vector<Case> cases = {{"99987655", 99987655},
                                   {"999876543", 999876543},
                                   {"3999999999", 3999999999},
                                   {"12345678901", 1234567891},
                                   {"4000000001", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    BrowserRun r(Numbered(10).RecordCount(4'000'000'000));
    ASSERT_FALSE(r.Run(std::vector<int>{KeyAltG} + Keys(c.typed) + std::vector<int>{KeyEnter}));
    // The number asked for becomes current even though its record cannot be read.
    EXPECT_EQ(r.session.browser.currentRecord, c.record);
    EXPECT_EQ(r.Messages(), c.record > 10 ? std::vector<std::string>{dbf::ReadErrorText(c.record)}
                                          : std::vector<std::string>{});
  }
}

TEST(RecordBrowser, GoRecordPromptAndTheLastRecordAloneOnThePage) {
  BrowserRun r(Numbered(30), false);
  // The keys end with the prompt still open, which is why its label can be looked for on the
  // screen.
  ASSERT_FALSE(r.Run({KeyDown, KeyDown, KeyDown, KeyAltG}));
  EXPECT_TRUE(r.ScreenShows("Rec #"));
  BrowserRun last(Numbered(30), false);
  // Go Record puts the record asked for on row 2 even at the end of the table, where End would
  // show a full page from record 9. The cursor was on row 4 and has to come back to row 2, since
  // the rows below it hold no record.
  ASSERT_FALSE(last.Run(std::vector<int>{KeyDown, KeyDown, KeyAltG} + Keys("30") +
                        std::vector<int>{KeyEnter}));
  // The rows below show no record left from the page before, and the cursor is on record 30.
  EXPECT_TRUE(StartsWith(last.Text(2), Rec(30)));
  EXPECT_EQ(last.Text(3), "│          │");
  EXPECT_EQ(last.session.browser.cursorRow, 2);
}

TEST(RecordBrowser, KeysListsTheKeyFields) {
  BrowserRun none(NameAge(2));
  ASSERT_FALSE(none.Run({KeyAltK}));
  EXPECT_TRUE(none.ScreenShows("Keys Found"));
  EXPECT_TRUE(none.ScreenShows("None Found"));

  BrowserRun keys(NameAge(2));
  keys.session.table.field(1).SetKeyField(true);
  keys.session.table.field(2).SetKeyField(true);
  ASSERT_FALSE(keys.Run({KeyAltK, KeyEnter}));  // the choice is ignored
  EXPECT_EQ(keys.session.browser.currentRecord, 1);
  // The run before this one closed the list with Enter; this one stops with the list open, so the
  // names in it can be checked.
  BrowserRun shown(NameAge(2));
  shown.session.table.field(2).SetKeyField(true);
  ASSERT_FALSE(shown.Run({KeyAltK}));
  EXPECT_TRUE(shown.ScreenShows("AGE"));
  EXPECT_FALSE(shown.ScreenShows("None Found"));
}

TEST(RecordBrowser, KeysWithoutACommandOpenTheOptionsMenu) {
  struct Case {
    bool fieldView;
    std::vector<int> keys;
  };
  // Some of these keys have a command, but not here: F4 resizes in the list view only, and Alt-P
  // has nothing before record 1 to search.
  const std::vector<Case> cases = {
      {true, {KeyF10}},  {true, {1}},     {false, {KeyF10}}, {false, {1}},    {true, {KeyF4}},
      {true, {KeyAltP}}, {true, {KeyF1}}, {false, {KeyIns}}, {true, {KeyF7}}, {false, {KeyAltX}},
  };
  for (const Case& c : cases) {
    BrowserRun r(NameAge(3), c.fieldView);
    ASSERT_FALSE(r.Run(c.keys));
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    EXPECT_TRUE(r.ScreenShows("Options:"));
    // Each view has its own menu, and this item tells which one was opened.
    EXPECT_TRUE(r.ScreenShows(c.fieldView ? "List (F3)" : "ReSize Field<-> (F4)"));
    EXPECT_TRUE(r.ScreenShows("cursor keys Navigate"));
  }
}

TEST(RecordBrowser, OptionsMenuItemsActAsTheirKeys) {
  struct Case {
    std::vector<int> keys;
    int64_t record;
    bool fieldView;
  };
  // An item can be chosen by its hot letter, by the key it names, or by moving to it and pressing
  // Enter. Keys after the choice go to what it opened, so in the first case 5 and Enter answer the
  // Go Record prompt.
  const std::vector<Case> cases = {
      {{KeyF1, 'G', '5', KeyEnter}, 5, true},  // Go Record (Alt-G)
      {{KeyF1, KeyAltG, '6', KeyEnter}, 6, true},
      {{KeyF1, KeyUp, KeyEnter, 'E'}, 10, true},  // cursor keys Navigate, End=Last
      {{KeyF1, KeyUp, KeyEnter, 'D'}, 2, true},   // pgDn
      {{KeyF1, 'L'}, 1, false},                   // List (F3)
      {{KeyF1, KeyUp, KeyEnter, KeyEsc}, 1, true},
      {{KeyF1, KeyEsc}, 1, true},
  };
  for (const Case& c : cases) {
    BrowserRun r(Numbered(10));
    ASSERT_FALSE(r.Run(c.keys));
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    EXPECT_EQ(r.session.browser.fieldView, c.fieldView);
    // The list view is judged by its top record, the field view by its current one.
    EXPECT_EQ(c.fieldView ? r.session.browser.currentRecord : r.session.browser.topRecord,
              c.record);
    EXPECT_FALSE(r.ScreenShows("Options:"));
  }
}

TEST(RecordBrowser, MenuItemWithoutACommandGoesBackToWaiting) {
  // "Ctrl-><-" of the Cursor Navigation menu stands for no key: the browser waits instead
  // of opening the menu again and again.
  BrowserRun r(NameAge(3));
  ASSERT_FALSE(r.Run({KeyF1, KeyUp, KeyEnter, 'C'}));  // Up wraps to "cursor keys Navigate"
  // Had the menu opened again, it would still be on the screen when the keys ran out.
  EXPECT_FALSE(r.ScreenShows("Options:"));
  EXPECT_TRUE(StartsWith(r.Text(2), "│R1 "));
}

// The Options menu, the keys its items stand for and the dispatch all come from one table.
TEST(RecordBrowser, EveryMenuItemStandsForItsRowsKey) {
  for (bool fieldView : {true, false}) {
    // Items and commands are walked in step, so an item missing, added or out of order fails at
    // the first place where the two differ.
    const std::vector<std::string> items = ui::SplitItems(browser::OptionsItems(fieldView));
    size_t next = 0;
    for (const browser::Command& command : browser::Commands()) {
      const bool listed = command.menu == browser::Command::Menu::Both ||
                          command.menu == (fieldView ? browser::Command::Menu::FieldView
                                                     : browser::Command::Menu::ListView);
      if (!listed) continue;
      // An ASSERT, because the next line would read past the end of the items if the menu were too
      // short.
      ASSERT_LT(next, items.size());
      const std::string& item = items[next++];
      EXPECT_EQ(item.substr(0, std::string_view(command.name).size()), command.name);
      EXPECT_EQ(ui::LabelKey(item), command.key) << item;
    }
    // Items left over here would stand for no command.
    EXPECT_EQ(next, items.size());
  }
  // Both sides of the loop come from the same table and would agree on a wrong name or order, so
  // the start of each menu is also pinned as literal text.
  EXPECT_EQ(browser::OptionsItems(true).substr(0, 67),
            "List (F3),recorD Functions (F5),prinT (F9),Count/Del/UnDel (Alt-C),");
  EXPECT_EQ(browser::OptionsItems(false).substr(0, 32), "Field (F3),ReSize Field<-> (F4),");
}

TEST(RecordBrowser, EndingKeysCloseTheTable) {
  using End = browser::BrowserExit::Kind;
  const struct {
    int key;
    End end;
  } ends[] = {{KeyEsc, End::Back}, {KeyCtrlPgUp, End::PreviousHit}, {KeyCtrlPgDn, End::NextHit}};
  for (const auto& [key, end] : ends) {
    BrowserRun r(NameAge(3));
    r.ui.currentLegend = "caller";
    // PgDn moves off the first record first, so the table is closed from a place other than the
    // starting one.
    EXPECT_EQ(r.Run({KeyPgDn, key}), Ended(end));
    EXPECT_FALSE(r.session.table.handle.IsOpen());
    // The browser shows its own legend while it runs and must put back the one its caller had.
    EXPECT_EQ(r.ui.currentLegend, "caller");
    EXPECT_EQ(r.FileBytes(), r.original);
  }
}

TEST(RecordBrowser, StartRecordIsUsedOnlyWhenItNamesARecord) {
  struct Case {
    int64_t start;
    bool fieldView;
    int64_t shown;
  };
  for (const Case& c :
       std::vector<Case>{{7, true, 7}, {999, true, 1}, {12, false, 12}, {31, false, 1}}) {
    BrowserRun r(Numbered(30), c.fieldView);
    r.startRecord = c.start;
    ASSERT_FALSE(r.Run({}));
    EXPECT_TRUE(StartsWith(r.Text(2), Rec(c.shown))) << c.start;
  }
}

TEST(RecordBrowser, FailedOpenIsReportedAndEndsAtOnce) {
  BrowserRun r(NameAge(3));
  // The hook returns an errno value to make the call fail, or 0 to let it through.
  r.files.SetFaultHook([](platform::FileCall call, const std::string&) {
    return call == platform::FileCall::Open ? EACCES : 0;
  });
  r.startRecord = 2;
  EXPECT_EQ(r.Run({}), Ended());
  EXPECT_EQ(r.Messages(), std::vector<std::string>{"Open Error On: " + r.session.table.path});
  // No waits means that the browser ended without asking for a key.
  EXPECT_EQ(r.console.idleWaits(), 0);
}

TEST(RecordBrowser, TableCutShortIsReportedAndTheBrowserStaysUsable) {
  // The header claims 30 records; another program left 10.
  TableBuilder b = Numbered(10);
  b.RecordCount(30);
  BrowserRun list(b, false);
  ASSERT_FALSE(list.Run({KeyPgDn, KeyUp, KeyEnd}));
  EXPECT_EQ(list.Messages().front(), "Read Error On Record #:  11");
  // End still goes by the count in the header: 30 - 21 = 9. Of that page only records 9 and 10
  // exist, on rows 2 and 3.
  EXPECT_EQ(list.session.browser.topRecord, 9);
  EXPECT_TRUE(StartsWith(list.Text(2), Rec(9)));
  EXPECT_TRUE(StartsWith(list.Text(3), Rec(10)));
  EXPECT_EQ(list.Text(4), "│          │");  // nothing shown for what cannot be read
  EXPECT_EQ(list.FileBytes(), list.original);

  // The field view keeps the last record it could show; Del and editing there must not
  // write that record's bytes over the unreadable one. The failure holds the screen once;
  // each further key on the record beeps instead.
  BrowserRun form(b);
  ASSERT_FALSE(form.Run({KeyEnd, KeyDel, 'X', KeyEnter, KeyAltH}));
  EXPECT_EQ(form.Messages(), (std::vector<std::string>{"Read Error On Record #:  30"}));
  // One beep each for Del, X, Enter and Alt-H, the four keys after End.
  EXPECT_EQ(form.console.beeps(), 4);
  EXPECT_EQ(form.FileBytes(), form.original);
  EXPECT_TRUE(StartsWith(form.Text(2), Rec(1)));
}

TEST(RecordBrowser, TableWithoutFieldsStillBrowsesItsDeletionFlags) {
  TableBuilder b;
  // Without field descriptors the header is its 32 fixed bytes and the terminator, 33 in all, and
  // a record is its deletion flag alone.
  b.HeaderLength(33).RecordLength(1).AddRawRecord(" ").AddRawRecord("*");
  const std::vector<int> keys = {
      KeyTab,   KeyShiftTab, KeyRight, KeyLeft,      KeyCtrlRight, KeyCtrlLeft, KeyDown, KeyUp,
      KeyEnter, 'a',         KeyAltH,  KeyAltV,      KeyAltO,      KeyAltK,     KeyEsc,  KeyF3,
      KeyF4,    KeyTab,      KeyRight, KeyCtrlRight, KeyEnter,     KeyAltO,     KeyDel};
  BrowserRun r(b);
  // The Esc after Alt-K does not end the browser: F3 then switches to the list view, and the Del
  // at the end still reaches record 1.
  ASSERT_FALSE(r.Run(keys));
  EXPECT_FALSE(r.session.browser.fieldView);
  EXPECT_EQ(r.RecordBytes(1), "*");  // the Del at the end
  EXPECT_EQ(r.RecordBytes(2), "*");
  EXPECT_EQ(r.Text(2), "*");
  EXPECT_EQ(r.Text(3), "*");
}

TEST(RecordBrowser, HitOfTheSearchOverAllTablesBecomesTheCurrentField) {
  TableBuilder b;
  b.AddField("NAME", 'C', 10).AddField("AGE", 'N', 3);
  b.AddRecord({"smith", "42"}).AddRecord({"jones", "77"});
  struct Case {
    bool hits;
    std::string text;
    int field;
  };
  // The text is looked for in either case, so JONES is found in jones. A text that is absent or
  // empty, or a browser not showing hits, leaves field 1 current.
  const std::vector<Case> cases = {
      {true, "77", 2},  {true, "JONES", 1}, {true, "S  ", 1},  // the hit starts in NAME
      {true, "XYZ", 1}, {false, "77", 1},   {true, "", 1},
  };
  for (const Case& c : cases) {
    BrowserRun r(b);
    r.startRecord = 2;
    // The flag and the text have to be set before Run, because the field is chosen when the
    // browser opens on the start record.
    r.session.browser.showingSearchHits = c.hits;
    r.session.searchText = c.text;
    ASSERT_FALSE(r.Run({}));
    EXPECT_EQ(r.session.browser.currentField, c.field) << '"' << c.text << '"' << c.hits;
    EXPECT_EQ(r.AttrOf(2, c.field == 1 ? 2 : 13, c.field == 1 ? 11 : 15), c.field == 1 ? 112 : 158);
  }
}

TEST(RecordBrowser, TypedAheadCharactersAreKeptAndCursorKeysDropped) {
  // Keys waiting before the browser looks: Down (dropped), then X, Y and Enter in order.
  BrowserRun r(Numbered(3));
  // The length is given because the string starts with a zero byte, at which a plain literal would
  // end. That byte and the one after it together are the Down key.
  r.ui.StuffKey(std::string("\0\x50XY\r", 5));
  ASSERT_FALSE(r.Run({}));
  EXPECT_EQ(r.session.browser.currentRecord, 1);
  // The deletion flag, still blank, and then the ten bytes of NAME.
  EXPECT_EQ(r.RecordBytes(1), " XY        ");
}

TEST(RecordBrowser, TableOfOneRecordGoesNowhere) {
  for (bool fieldView : {true, false}) {
    BrowserRun r(Numbered(1), fieldView);
    ASSERT_FALSE(r.Run({KeyPgDn, KeyDown, KeyEnd, KeyPgUp, KeyUp, KeyTab, KeyShiftTab, KeyHome}));
    EXPECT_EQ(r.session.browser.currentRecord, 1);
    EXPECT_EQ(r.session.browser.topRecord, 1);
    EXPECT_EQ(r.session.browser.cursorRow, 2);
    EXPECT_TRUE(StartsWith(r.Text(2), Rec(1)));
    EXPECT_TRUE(r.Messages().empty());
    EXPECT_EQ(r.FileBytes(), r.original);
  }
}

TEST(RecordBrowser, SwitchingViewsKeepsTheRecord) {
  BrowserRun toList(Numbered(30));
  // The current record of the field view becomes the top row of the list.
  ASSERT_FALSE(toList.Run({KeyPgDn, KeyPgDn, KeyF3}));
  EXPECT_FALSE(toList.session.browser.fieldView);
  EXPECT_EQ(toList.session.browser.topRecord, 3);
  EXPECT_TRUE(StartsWith(toList.Text(1), "┌NAME─"));
  EXPECT_TRUE(StartsWith(toList.Text(2), Rec(3)));

  BrowserRun toForm(Numbered(30), false);
  // Going the other way, the record under the cursor counts and not the top one: three Downs from
  // record 1 give record 4.
  ASSERT_FALSE(toForm.Run({KeyDown, KeyDown, KeyDown, KeyF3}));
  EXPECT_TRUE(toForm.session.browser.fieldView);
  EXPECT_EQ(toForm.session.browser.currentRecord, 4);
  EXPECT_EQ(toForm.Text(25).substr(0, 5), "4/30 ");
}

}  // namespace
}  // namespace tabulon::testing
