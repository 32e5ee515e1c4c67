#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browser_fixture.h"
#include "platform/key_codes.h"

namespace tabulon::testing {
namespace {

TEST(ByteViews, CodesOfTheCurrentFieldUnderItsCell) {
  struct Case {
    int key;
    std::string value;
    std::vector<std::string> lines;  // from the cell's row down
  };
  const std::vector<Case> cases = {
      {KeyAltH, "AB", {"AB", "44", "12"}},
      {KeyAltV, "AB", {"AB", "00", "66", "56"}},
      {KeyAltH, std::string("A\0", 2), {std::string("A\0", 2), "40", "10"}},
      {KeyAltV, std::string("\xFF\x1A", 2), {"\xFF\x1A", "20", "52", "56"}},
  };
  for (bool fieldView : {true, false}) {
    for (const Case& c : cases) {
      TableBuilder b;
      b.AddField("F", 'C', 2).AddField("G", 'C', 4);
      b.AddRawRecord(" " + c.value + "rest");
      BrowserRun r(b, fieldView);
      ASSERT_FALSE(r.Run({c.key}));  // waits in the view
      SCOPED_TRACE(c.lines[1] + (fieldView ? " field view" : " list view"));
      for (size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(r.Chars(2 + static_cast<int>(i), 2, 2), c.lines[i]) << i;
        EXPECT_EQ(r.AttrOf(2 + static_cast<int>(i), 2, 3), 63) << i;
      }
      EXPECT_EQ(r.FileBytes(), r.original);
    }
  }
}

TEST(ByteViews, ViewClosesOnAKeyAndTheScreenComesBack) {
  TableBuilder b;
  b.AddField("F", 'C', 2).AddField("G", 'C', 4);
  b.AddRecord({"AB", "CDEF"});
  for (int key : {KeyAltH, KeyAltV, KeyAltO}) {
    BrowserRun plain(b);
    ASSERT_FALSE(plain.Run({}));
    BrowserRun viewed(b);
    ASSERT_EQ(viewed.Run({key, 'x', KeyEsc}), Ended());
    // Rows 1-24 as before the view, after the key that closed it (the key is not passed on).
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(viewed.Row(row), plain.Row(row)) << row;
    EXPECT_EQ(viewed.FileBytes(), viewed.original);
  }
}

TEST(ByteViews, ListViewShowsTheCodesOfTheVisiblePartOnly) {
  // Field B starts at screen column 75: 6 of its 10 bytes show.
  TableBuilder b;
  b.AddField("A", 'C', 72).AddField("B", 'C', 10);
  b.AddRecord({"a", "0123456789"});
  BrowserRun r(b, false);
  ASSERT_FALSE(r.Run({KeyTab, KeyAltH}));
  // Six columns of codes, moved left so that they end at column 79.
  EXPECT_EQ(r.Chars(2, 74, 6), "012345");
  EXPECT_EQ(r.Chars(3, 74, 6), "333333");
  EXPECT_EQ(r.Chars(4, 74, 6), "012345");
  EXPECT_NE(r.Chars(3, 80, 1), "3");
}

TEST(ByteViews, FieldReachingPastTheRecordShowsOnlyItsBytesInTheRecord) {
  // Descriptors of 5 + 10 bytes in records of 9: field B has 3 bytes in the record.
  TableBuilder b;
  b.AddField("A", 'C', 5).AddField("B", 'C', 10).RecordLength(9);
  b.AddRawRecord(" aaaaabbb");
  for (bool fieldView : {true, false}) {
    BrowserRun r(b, fieldView);
    ASSERT_FALSE(r.Run({KeyTab, KeyAltH}));
    EXPECT_EQ(r.Chars(2, 8, 3), "bbb");
    EXPECT_EQ(r.Chars(3, 8, 3), "666");
    EXPECT_EQ(r.Chars(4, 8, 3), "222");
    EXPECT_NE(r.Attr(3, 11), 63);
  }
}

TEST(ByteViews, OffsetPopUpShowsWhereTheFieldStartsInTheRecord) {
  // Record positions: A 2, B 31, C 36 (length 300, length byte 44), D 336.
  TableBuilder b;
  b.AddField("A", 'C', 29).AddField("B", 'C', 5).AddField("C", 'C', 300).AddField("D", 'N', 3);
  b.AddRecord({"a", "b", "c", "1"});
  struct Case {
    bool fieldView;
    int tabs;
    int row, col;
    std::string text;  // padded to the field's length byte
  };
  const std::vector<Case> cases = {
      {true, 0, 2, 2, "1" + std::string(28, ' ')},
      {true, 1, 2, 32, "30   "},
      {true, 2, 4, 2, "35" + std::string(42, ' ')},
      {true, 3, 6, 2, "335"},
      {false, 0, 2, 2, "1" + std::string(28, ' ')},
      {false, 1, 2, 32, "30   "},
      // the list view's C starts at column 38: the pop-up moves left to end at column 80
      {false, 2, 2, 37, "35" + std::string(42, ' ')},
  };
  for (const Case& c : cases) {
    BrowserRun r(b, c.fieldView);
    ASSERT_FALSE(r.Run(std::vector<int>(c.tabs, KeyTab) + std::vector<int>{KeyAltO}));
    SCOPED_TRACE(std::to_string(c.tabs) + (c.fieldView ? " field view" : " list view"));
    const int last = c.col + static_cast<int>(c.text.size()) - 1;
    EXPECT_EQ(r.Chars(c.row, c.col, static_cast<int>(c.text.size())), c.text);
    EXPECT_EQ(r.AttrOf(c.row, c.col, last), 63);
    if (last < 80) {
      EXPECT_NE(r.Attr(c.row, last + 1), 63);
    }
  }
}

TEST(ByteViews, ScrolledFormShowsTheViewsAtTheFieldsRowOnTheScreen) {
  TableBuilder b;
  std::vector<std::string> values;
  for (int i = 1; i <= 30; ++i) {
    b.AddField("F" + std::to_string(i), 'C', 70);
    values.push_back("v" + std::to_string(i));
  }
  b.AddRecord(values);
  std::vector<int> down(5, KeyDown);
  BrowserRun hex(b);
  ASSERT_FALSE(hex.Run(down + std::vector<int>{KeyAltH}));
  EXPECT_EQ(hex.session.browser.currentField, 6);
  EXPECT_EQ(hex.Chars(2, 2, 2), "v6");
  EXPECT_EQ(hex.Chars(3, 2, 2), "73");
  EXPECT_EQ(hex.Chars(4, 2, 2), "66");
  BrowserRun offset(b);
  ASSERT_FALSE(offset.Run(down + std::vector<int>{KeyAltO}));
  EXPECT_EQ(offset.Chars(2, 2, 4), "351 ");
  EXPECT_EQ(offset.AttrOf(2, 2, 71), 63);
}

}  // namespace
}  // namespace tabulon::testing
