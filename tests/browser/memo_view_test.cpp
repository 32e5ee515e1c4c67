/*
 * Checks how the bytes of a memo or a wide field are split into lines, and how Alt-M shows those
 * lines in a window over the browser. The splitting is tested by direct calls, the window by
 * running the browser over a small table with scripted keys. The memo file has to be written
 * beside the table before the run starts. A key list without Esc leaves the window open, so the
 * screen is read as it stands when the keys run out. Where the table's bytes are compared
 * afterwards, they must be unchanged.
 */
#include "browser/memo_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browser_fixture.h"
#include "browser/record_browser.h"
#include "platform/key_codes.h"

namespace tabulon::testing {
namespace {

// CR LF, a lone LF and a lone CR each end one line. A line end that closes the memo opens no
// further line, yet an empty memo still gives one empty line, so the result is not empty for it. A
// word longer than the width is cut: 15 letters at width 6 give 6, 6 and 3.
TEST(MemoLines, BreaksWrapsAndExpandsTabs) {
  struct Case {
    std::string memo;
    int width;
    std::vector<std::string> lines;
  };
  // Tabs run to the next multiple of eight, so "a" is followed by 7 blanks and "b" lands in the
  // ninth column. The blank at which a line wraps belongs to neither line. The NUL case passes its
  // length of 5, since a plain literal would end at the NUL.
  const Case cases[] = {
      {"one\r\ntwo", 10, {"one", "two"}},
      {"one\ntwo\rthree", 10, {"one", "two", "three"}},
      {"soft\x8D\nreturn", 10, {"soft", "return"}},
      {"keeps \x8D alone", 20, {"keeps \x8D alone"}},
      {"a\r\n\r\nb\r\n", 10, {"a", "", "b"}},
      {"", 10, {""}},
      {"a\tb", 20, {"a       b"}},
      {"the quick brown fox", 10, {"the quick", "brown fox"}},
      {"abcdefghijklmno", 6, {"abcdef", "ghijkl", "mno"}},
      {"exactly10!", 10, {"exactly10!"}},
      {std::string("nul\0\x1F", 5), 10, {std::string("nul\0\x1F", 5)}},
  };
  for (const Case& c : cases) EXPECT_EQ(browser::MemoLines(c.memo, c.width), c.lines) << c.memo;
}

// Code pages decide what a memo's bytes are: a UTF-8 character stays whole on its line,
// and 0x8D 0x0A is dBASE's soft return only where dBASE for DOS wrote it.
TEST(MemoLines, FollowTheCodePage) {
  using platform::CodePage;
  struct Case {
    std::string memo;
    int width;
    CodePage page;
    std::vector<std::string> lines;
  };
  // The width counts bytes, one to a cell. At width 3 a second two-byte character would need 4
  // cells, so each gets its own line. At width 4 "ab" plus a three-byte dash needs 5, so UTF-8
  // moves the whole dash down, while CP1252 sees five single characters and breaks after the
  // fourth.
  const Case cases[] = {
      {"\xD0\x81\xD0\xBB\xD0\xBA", 3, CodePage::Utf8, {"\xD0\x81", "\xD0\xBB", "\xD0\xBA"}},
      {"ab\xE2\x80\x94", 4, CodePage::Utf8, {"ab", "\xE2\x80\x94"}},
      // a stray byte is a character of its own
      {"\xC3x\xC3", 2, CodePage::Utf8, {"\xC3x", "\xC3"}},
      {"ab\xE2\x80\x94", 4, CodePage::Cp1252, {"ab\xE2\x80", "\x94"}},
      {"soft\x8D\nreturn", 10, CodePage::Cp850, {"soft", "return"}},
      // Ќ (1251), Ť (1250) and the end of Ѝ (UTF-8) before a line end
      {"\xCA\xCE\x8D\nx", 10, CodePage::Cp1251, {"\xCA\xCE\x8D", "x"}},
      {"\x8D\nx", 10, CodePage::Cp1250, {"\x8D", "x"}},
      {"\xD0\x8D\nx", 10, CodePage::Utf8, {"\xD0\x8D", "x"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(browser::MemoLines(c.memo, c.width, c.page), c.lines)
        << c.memo << " " << platform::CodePageName(c.page);
}

TEST(FieldLines, EveryByteACellWrappedAsAMemo) {
  // Unlike in a memo, CR, LF and tab are ordinary bytes here: the 7 bytes stay on one line of
  // width 10, and only the 290 blanks after them go.
  EXPECT_EQ(browser::FieldLines("ab\r\ncd\t" + std::string(290, ' '), 10),
            std::vector<std::string>{"ab\r\ncd\t"});
  EXPECT_EQ(browser::FieldLines("the quick brown fox  ", 10),
            (std::vector<std::string>{"the quick", "brown fox"}));
  EXPECT_EQ(browser::FieldLines("   ", 10), std::vector<std::string>{""});
}

// The last line ends in CR LF too, which adds no empty line, so Numbered(30) counts as 30 lines in
// the window.
std::string Numbered(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// The three records cover a memo that exists in block 1, a blank block number, and block 99, which
// lies past the end of the small memo files written here.
TableBuilder MemoTable() {
  TableBuilder b;
  b.Version(0x83).AddField("NAME", 'C', 4).AddField("NOTE", 'M', 10);
  b.AddRecord({"abcd", "         1"});
  b.AddRecord({"efgh", "          "});
  b.AddRecord({"ijkl", "        99"});
  return b;
}

TEST(MemoView, ShowsTheMemoInAFramedWindowAndScrolls) {
  struct Case {
    std::vector<int> keys;
    int firstLine;  // the line on row 3
  };
  const Case cases[] = {
      {{}, 1},
      {{KeyDown, KeyDown}, 3},
      {{KeyPgDn}, 10},  // the last page: lines 10-30
      {{KeyEnd, KeyUp}, 9},
      {{KeyPgDn, KeyPgUp}, 1},
      {{KeyEnd, KeyHome}, 1},
      {{KeyUp}, 1},
  };
  for (bool fieldView : {true, false}) {
    for (const Case& c : cases) {
      BrowserRun r(MemoTable(), fieldView);
      r.dir.Write("T.DBT", Dbase3Memo({Numbered(30)}));
      // NOTE is the second field, so Tab has to come before Alt-M.
      std::vector<int> keys = {KeyTab, KeyAltM};
      keys.insert(keys.end(), c.keys.begin(), c.keys.end());
      ASSERT_FALSE(r.Run(keys));
      SCOPED_TRACE(std::to_string(c.firstLine) + (fieldView ? " field view" : " list view"));
      const std::string first = std::to_string(c.firstLine);
      const std::string last = std::to_string(c.firstLine + 20);
      EXPECT_EQ(r.Chars(2, 1, 17), "\xD6 NOTE, Record 1 ");
      EXPECT_EQ(r.Chars(2, 80, 1), "\xB7");
      std::string line = "line " + first;
      line.resize(78, ' ');
      EXPECT_EQ(r.Chars(3, 1, 80), "\xBA" + line + "\xBA");
      EXPECT_EQ(r.Chars(23, 2, 5 + static_cast<int>(last.size())), "line " + last);
      // The label sits in the bottom frame and ends in column 79, just before the corner, so its
      // start column depends on its length.
      const std::string position = " Lines " + first + "-" + last + " Of 30 ";
      EXPECT_EQ(
          r.Chars(24, 80 - static_cast<int>(position.size()), static_cast<int>(position.size())),
          position);
      EXPECT_EQ(r.AttrOf(3, 2, 79), r.ui.colours().text);
      EXPECT_EQ(r.FileBytes(), r.original);
    }
  }
}

TEST(MemoView, EscGivesBackTheScreenUnderIt) {
  for (bool fieldView : {true, false}) {
    // This run stops on the same cell without opening the window and gives the screen that Esc
    // must restore. In the other run PgDn has nothing to scroll in three lines, and 'x' must leave
    // no trace.
    BrowserRun plain(MemoTable(), fieldView);
    plain.dir.Write("T.DBT", Dbase3Memo({Numbered(3)}));
    ASSERT_FALSE(plain.Run({KeyTab}));
    BrowserRun viewed(MemoTable(), fieldView);
    viewed.dir.Write("T.DBT", Dbase3Memo({Numbered(3)}));
    ASSERT_FALSE(viewed.Run({KeyTab, KeyAltM, KeyPgDn, 'x', KeyEsc}));
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(viewed.Row(row), plain.Row(row)) << row;
    // Colours are compared apart from the text, as a restored character could still carry the
    // window's colour.
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col)
        ASSERT_EQ(viewed.Attr(row, col), plain.Attr(row, col)) << row << "," << col;
  }
}

TEST(MemoView, MemoThatCannotBeShownGivesItsMessageOnly) {
  struct Case {
    std::vector<int> keys;
    std::string message;
  };
  // The run starts on NAME in record 1. In the field view PgDn goes to record 2 with its blank
  // number, End to record 3 with block 99.
  const Case cases[] = {
      {{KeyAltM}, "Not A Memo Field"},
      {{KeyTab, KeyPgDn, KeyAltM}, "Empty Memo"},
      {{KeyTab, KeyEnd, KeyAltM}, "Memo Block Beyond File: 99"},
  };
  for (const Case& c : cases) {
    BrowserRun r(MemoTable(), true);
    r.dir.Write("T.DBT", Dbase3Memo({"text"}));
    ASSERT_FALSE(r.Run(c.keys));
    EXPECT_EQ(r.Messages(), std::vector<std::string>{c.message});
    // This is the start of the window's position label, so its absence shows that no window was
    // opened.
    EXPECT_FALSE(r.ScreenShows("Lines 1-"));
    EXPECT_EQ(r.FileBytes(), r.original);
  }
  BrowserRun noFile(MemoTable(), false);
  ASSERT_FALSE(noFile.Run({KeyTab, KeyAltM}));
  EXPECT_EQ(noFile.Messages(), std::vector<std::string>{"No Memo File For: T.DBF"});
  EXPECT_FALSE(noFile.dir.Exists("T.DBT"));
}

// The memo's text in the table's code page, the one row 25 names: as found, or as
// chosen with Alt-L.
TEST(MemoView, ShowsTheTextInTheTablesCodePage) {
  using platform::CodePage;
  struct Case {
    CodePage page;
    std::vector<int> altL;  // the keys choosing the code page with Alt-L, if so
    std::string memo;
    std::string shown;  // row 3 from column 2, the marks of UTF-8 cells left out
    const char* suffix;
  };
  // The language menu starts at CP437, so 7 times Down reaches CP1252, the 8th item, and 9 times
  // reaches UTF-8, the 10th.
  const Case cases[] = {
      {CodePage::Cp437, {}, "\x82t\x82 \xAB", "été ½", " Search: "},
      {CodePage::Cp1251, {}, "\xA8\xEB\xEA\xE0", "Ёлка", " CP1251 Search: "},
      {CodePage::Cp1252,
       {},
       "\x97 note \x93quoted\x94 \x80",
       "— note “quoted” €",
       " CP1252 Search: "},
      {CodePage::Cp437, Repeat(KeyDown, 7) + Keys("\r"), "\x97 note \x80", "— note €",
       " CP1252 Search: "},
      {CodePage::Cp437, Repeat(KeyDown, 9) + Keys("\r"), "Besan\xC3\xA7on \xD0\x81", "Besançon Ё",
       " UTF-8 Search: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    BrowserRun r(MemoTable(), true);
    // Set before the run, in place of a code page found with the table; the Alt-L cases start from
    // CP437 and change it by keys.
    r.session.table.codePage = c.page;
    r.dir.Write("T.DBT", Dbase3Memo({c.memo}));
    std::vector<int> keys = {KeyTab};
    if (!c.altL.empty()) keys = keys + std::vector<int>{KeyAltL} + c.altL;
    ASSERT_FALSE(r.Run(keys + std::vector<int>{KeyAltM}));
    std::string row = r.Row(3);
    // Row gives UTF-8, in which the mark takes two bytes, hence the 2.
    for (size_t at; (at = row.find("\u00b7")) != std::string::npos;) row.erase(at, 2);
    // find_last_not_of takes its argument as a set of single bytes, so it strips the blanks and
    // the three bytes of the right frame. A new case whose text ends in one of those bytes would
    // lose it.
    EXPECT_EQ(row.substr(0, row.find_last_not_of(" \u2551") + 1), "║" + c.shown) << row;
    EXPECT_NE(r.Row(25).find(c.suffix), std::string::npos) << r.Row(25);
  }
}

// A field wider than the form's widest cell is shown whole, its blanks at the end left out.
TEST(MemoView, AltMShowsAWideFieldWhole) {
  TableBuilder b;
  std::string text;
  // The 30 words take 9 * 6 + 21 * 7 = 201 bytes and the Cyrillic word 4 more, so 205 of the
  // field's 300 are text. They wrap after word12 and word23 into three lines; the 95 blanks add
  // none.
  for (int i = 1; i <= 30; ++i) text += "word" + std::to_string(i) + " ";
  text += "\xA8\xEB\xEA\xE0";
  // SHORT is exactly as wide as the form's widest cell, the limit at which a field still counts as
  // fitting.
  b.AddField("CODE", 'C', 4).AddField("DESCR", 'C', 300).AddField("SHORT", 'C', 78);
  b.AddRecord({"ab", text, "short"});
  for (bool fieldView : {true, false}) {
    BrowserRun r(b, fieldView);
    r.session.table.codePage = platform::CodePage::Cp1251;
    ASSERT_FALSE(r.Run({KeyTab, KeyAltM}));
    EXPECT_EQ(r.Chars(2, 1, 18), "\xD6 DESCR, Record 1 ");
    std::vector<std::string> lines = browser::FieldLines(text, browser::MemoTextColumns);
    ASSERT_EQ(lines.size(), 3u);
    // Only the first two lines are pure ASCII and can be compared as they are. The third holds
    // CP1251 bytes, while Row gives UTF-8, so it is checked by its characters below.
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(r.Row(3 + i), "║" + lines[static_cast<size_t>(i)] +
                                  std::string(78 - lines[static_cast<size_t>(i)].size(), ' ') +
                                  "║");
    EXPECT_EQ(r.Row(5).rfind("║word", 0), 0u) << r.Row(5);
    EXPECT_NE(r.Row(5).find("word30 Ёлка "), std::string::npos) << r.Row(5);
    EXPECT_TRUE(r.ScreenShows(" Lines 1-3 Of 3 "));
  }
  // a field that fits its cell has no memo
  BrowserRun narrow(b, true);
  ASSERT_FALSE(narrow.Run({KeyTab, KeyTab, KeyAltM}));
  EXPECT_EQ(narrow.Messages(), std::vector<std::string>{"Not A Memo Field"});
}

TEST(MemoView, OptionsMenuListsItAfterTheAsciiView) {
  const std::string items = browser::OptionsItems(true);
  // The neighbours are part of the searched text, so moving the item within the menu fails here as
  // well.
  EXPECT_NE(items.find("ascii View (Alt-V),Memo (Alt-M),Keys (Alt-K)"), std::string::npos) << items;
  // chosen from the menu by its label's key
  BrowserRun r(MemoTable(), true);
  r.dir.Write("T.DBT", Dbase3Memo({"from the menu"}));
  // F1 opens the menu first, so Alt-M is taken by the menu and not directly by the browser.
  ASSERT_FALSE(r.Run({KeyTab, KeyF1, KeyAltM}));
  EXPECT_EQ(r.Chars(3, 2, 13), "from the menu");
}

}  // namespace
}  // namespace tabulon::testing
