#include "browser/memo_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browser_fixture.h"
#include "browser/record_browser.h"
#include "platform/key_codes.h"

namespace tabulon::testing {
namespace {

TEST(MemoLines, BreaksWrapsAndExpandsTabs) {
  struct Case {
    std::string memo;
    int width;
    std::vector<std::string> lines;
  };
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

// A dBASE III memo file with the texts from block 1 on, one block each.
std::string Dbase3Memo(const std::vector<std::string>& texts) {
  std::string out(512, '\0');
  for (std::string t : texts) {
    t += "\x1A\x1A";
    t.resize((t.size() + 511) / 512 * 512, '\0');
    out += t;
  }
  return out;
}

std::string Numbered(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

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
    BrowserRun plain(MemoTable(), fieldView);
    plain.dir.Write("T.DBT", Dbase3Memo({Numbered(3)}));
    ASSERT_FALSE(plain.Run({KeyTab}));
    BrowserRun viewed(MemoTable(), fieldView);
    viewed.dir.Write("T.DBT", Dbase3Memo({Numbered(3)}));
    ASSERT_FALSE(viewed.Run({KeyTab, KeyAltM, KeyPgDn, 'x', KeyEsc}));
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(viewed.Row(row), plain.Row(row)) << row;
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
    EXPECT_FALSE(r.ScreenShows("Lines 1-"));
    EXPECT_EQ(r.FileBytes(), r.original);
  }
  BrowserRun noFile(MemoTable(), false);
  ASSERT_FALSE(noFile.Run({KeyTab, KeyAltM}));
  EXPECT_EQ(noFile.Messages(), std::vector<std::string>{"No Memo File For: T.DBF"});
  EXPECT_FALSE(noFile.dir.Exists("T.DBT"));
}

TEST(MemoView, OptionsMenuListsItAfterTheAsciiView) {
  const std::string items = browser::OptionsItems(true);
  EXPECT_NE(items.find("ascii View (Alt-V),Memo (Alt-M),Keys (Alt-K)"), std::string::npos) << items;
  // chosen from the menu by its label's key
  BrowserRun r(MemoTable(), true);
  r.dir.Write("T.DBT", Dbase3Memo({"from the menu"}));
  ASSERT_FALSE(r.Run({KeyTab, KeyF1, KeyAltM}));
  EXPECT_EQ(r.Chars(3, 2, 13), "from the menu");
}

}  // namespace
}  // namespace tabulon::testing
