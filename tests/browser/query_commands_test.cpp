// The queries as the browser runs them: Alt-C counts, deletes and undeletes and shows the
// same records again; Alt-S, Alt-N and Alt-P move to the record and field of a hit.
#include "browser/query_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browse_grid.h"
#include "browser/browser_fixture.h"
#include "platform/key_codes.h"
#include "support/key_script.h"

namespace tabulon::testing {
namespace {

using K = std::vector<int>;

// The start of the text, as long as the prefix it is compared with.
std::string Head(const std::string& text, const std::string& prefix) {
  // Counts bytes, not screen columns: the frame character in a prefix takes several bytes in
  // UTF-8. A text shorter than the prefix comes back whole, so the comparison fails with the real
  // text in its message.
  return text.substr(0, prefix.size());
}
std::string Head(const std::string& text, size_t n) {
  return text.substr(0, n);
}

// Records 2 and 4 start out deleted, and SM occurs in the names of 2, 3 and 5 in differing case. A
// pass over SM therefore meets both a deleted record and live ones, while record 4 is deleted
// without matching.
TableBuilder People() {
  TableBuilder b;
  b.AddField("NAME", 'C', 10).AddField("CITY", 'C', 8);
  b.AddRecord({"JONES", "PARIS"})
      .AddRecord({"Smith", "BOSTON"}, true)
      .AddRecord({"SMITH", "LONDON"})
      .AddRecord({"BROWN", "ROME"}, true)
      .AddRecord({"smithers", "OSLO"})
      .AddRecord({"WHITE", "LIMA"});
  return b;
}

// Alt-C, the action's hot letter, NAME $ SM, Esc to begin.
K DeleteOrUndelete(int action) {
  return K{KeyAltC, action, KeyEnter, 'C', 's', 'm', KeyEnter, KeyEsc};
}

// The first byte of a record is its deletion flag, a star or a space, so the result has one
// character per record in table order.
std::string Flags(const BrowserRun& r) {
  std::string flags;
  for (int n = 1; n <= r.session.table.header.recordCount(); ++n) flags += r.RecordBytes(n)[0];
  return flags;
}

TEST(QueryCommands, DeleteAndUnDeleteWriteTheFlagsAndCtrlZPutsThemAllBack) {
  struct Case {
    int action;
    std::string flags;
  } cases[] = {{'D', " **** "}, {'U', "   *  "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.action));
    BrowserRun r(People());
    std::string afterPass;
    r.clock.whileShown = [&](std::string_view text) {
      if (text == "Done ! - Found  3") afterPass = Flags(r);
    };
    ASSERT_FALSE(r.Run(DeleteOrUndelete(c.action) + K{KeyCtrlZ}));
    EXPECT_EQ(afterPass, c.flags);
    EXPECT_EQ(r.FileBytes(), r.original);
    const std::string undone =
        c.action == 'D' ? "Undone: Delete By Conditions" : "Undone: UnDelete By Conditions";
    EXPECT_EQ(Head(r.Text(25), undone), undone);
  }
}

// A Delete with no condition would flag every record: it asks first, and only Yes deletes.
// Count and UnDelete without a condition do not ask.
TEST(QueryCommands, DeleteWithoutAConditionAsksFirst) {
  struct Case {
    K keys;  // after Alt-C
    std::string flags;
    std::vector<std::string> messages;
  } cases[] = {
      {K{'D', KeyEsc, 'Y'}, "******", {"Done ! - Found  6"}},
      {K{'D', KeyEsc, 'N'}, " * *  ", {}},
      {K{'D', KeyEsc, KeyEsc}, " * *  ", {}},
      {K{'U', KeyEsc}, "      ", {"Done ! - Found  6"}},
      {K{'C', KeyEsc}, " * *  ", {"Done ! - Found  6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    BrowserRun r(People());
    bool asked = false;
    r.console.betweenKeys = [&](int) { asked = asked || r.ScreenShows("Delete All 6 Records?"); };
    ASSERT_FALSE(r.Run(K{KeyAltC} + c.keys));
    EXPECT_EQ(asked, c.keys[0] == 'D');
    EXPECT_EQ(Flags(r), c.flags);
    EXPECT_EQ(r.Messages(), c.messages);
  }
}

TEST(QueryCommands, PassShowsTheSameRecordsAgainInTheListView) {
  BrowserRun r(Numbered(30), false);
  ASSERT_FALSE(r.Run({KeyPgDn, KeyDown, KeyDown, KeyAltC, KeyEsc, KeyEsc}));
  EXPECT_EQ(r.Messages(), std::vector<std::string>{"Done ! - Found  30"});
  EXPECT_EQ(r.session.browser.topRecord, 9);
  EXPECT_EQ(r.session.browser.cursorRow, 4);
  EXPECT_EQ(r.session.browser.currentRecord, 11);
  EXPECT_EQ(Head(r.Text(2), "│R9 "), "│R9 ");
  EXPECT_EQ(r.Text(25).substr(0, 6), "11/30 ");
  EXPECT_EQ(r.FileBytes(), r.original);
}

TEST(QueryCommands, CountsMoreThan32767MatchesExactly) {
  BrowserRun r(Numbered(40'000));
  ASSERT_FALSE(r.Run({KeyAltC, KeyEsc, KeyEsc}));
  EXPECT_EQ(r.Messages(), std::vector<std::string>{"Done ! - Found  40000"});
}

TEST(QueryCommands, BrowserIsLeftAfterAPassThatCouldNotReadARecord) {
  // the header counts 12 records, the file holds 10: the first missing one is said, and
  // the pass ends there
  TableBuilder b = Numbered(10);
  b.RecordCount(12);
  BrowserRun r(b);
  EXPECT_EQ(r.Run({KeyAltC, KeyEsc, KeyEsc}), Ended());
  EXPECT_EQ(r.Messages(),
            (std::vector<std::string>{"Read Error On Record #:  11", "Done ! - Found  10"}));
}

TEST(QueryCommands, ListViewHitMovesTheCursorOrRebuildsThePage) {
  // 100 records, the page from record 1 and the cursor on record 5
  struct Case {
    const char* what;
    K keys;
    std::string searchText;  // before the keys
    int64_t topRecord;
    int cursorRow;
  } cases[] = {
      {"a hit on the page moves the cursor", K{KeyAltS} + Keys("r20 ") + K{KeyEnter}, "", 1, 21},
      {"a hit below row 22 rebuilds the page", K{KeyAltS} + Keys("r22 ") + K{KeyEnter}, "", 22, 2},
      {"near the end the last page is shown", K{KeyAltS} + Keys("r90 ") + K{KeyEnter}, "", 79, 13},
      {"search Next", K{KeyAltN}, "R7", 1, 8},
      {"backward on the page", K{KeyAltP}, "R2 ", 1, 3},
      {"backward above the page", K{KeyAltG, '3', '0', KeyEnter, KeyAltP}, "R10 ", 10, 2},
      {"backward on the last page", K{KeyEnd, KeyAltP}, "R95 ", 79, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrowserRun r(Numbered(100), false);
    r.session.searchText = c.searchText;
    ASSERT_FALSE(r.Run(K{KeyDown, KeyDown, KeyDown, KeyDown} + c.keys));
    const browser::BrowserState& state = r.session.browser;
    EXPECT_EQ(state.topRecord, c.topRecord);
    EXPECT_EQ(state.cursorRow, c.cursorRow);
    const int64_t hit = c.topRecord + c.cursorRow - 2;
    EXPECT_EQ(state.currentRecord, hit);
    EXPECT_EQ(Head(r.Text(c.cursorRow), "│R" + std::to_string(hit) + " "),
              "│R" + std::to_string(hit) + " ");
    EXPECT_EQ(Head(r.Text(25), std::to_string(hit) + "/100 "), std::to_string(hit) + "/100 ");
    // the current cell is marked on the hit's row only
    EXPECT_NE(r.AttrOf(c.cursorRow, 2, 11), browser::ListValueColour);
    for (int row = 2; row <= 23; ++row)
      if (row != c.cursorRow) {
        EXPECT_EQ(r.AttrOf(row, 2, 11), browser::ListValueColour) << row;
      }
    EXPECT_TRUE(r.Messages().empty());
  }
}

TEST(QueryCommands, HitMakesTheFieldHoldingItCurrent) {
  struct Case {
    const char* typed;
    int64_t record;
    int field;
  } cases[] = {
      {"smith", 2, 1},    // Smith, in either case
      {"london", 3, 2},   // in CITY
      {"*bro", 4, 1},     // the flag is part of the record
      {"h     b", 2, 1},  // across NAME and CITY: NAME holds its first byte
      {"", 1, 1},         // the empty text does nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    BrowserRun r(People());
    ASSERT_FALSE(r.Run(K{KeyAltS} + Keys(c.typed) + K{KeyEnter}));
    EXPECT_EQ(r.session.browser.currentRecord, c.record);
    EXPECT_EQ(r.session.browser.currentField, c.field);
    EXPECT_EQ(r.session.searchText, platform::Upper(c.typed));
    EXPECT_EQ(Head(r.Text(25), 4), std::to_string(c.record) + "/6 ");
  }
}

TEST(QueryCommands, PromptShowsTheTextAndEnterAtOnceTakesNoneOfIt) {
  BrowserRun r(People());
  bool shown = false;
  r.console.betweenKeys = [&](int) {
    if (r.ScreenShows("Search For:") && r.Chars(12, 21, 6) == "SMITH ") shown = true;
  };
  // smith finds record 2; the prompt then shows SMITH, and Enter at once takes nothing of
  // it: an empty text does nothing and says nothing, and search Next has none either
  ASSERT_FALSE(r.Run(K{KeyAltS} + Keys("smith") + K{KeyEnter, KeyAltS, KeyEnter}));
  EXPECT_TRUE(shown);
  EXPECT_EQ(r.session.searchText, "SMITH");
  EXPECT_EQ(r.session.browser.currentRecord, 2);
  EXPECT_TRUE(r.Messages().empty());
  BrowserRun next(People());
  ASSERT_FALSE(next.Run(K{KeyAltN, KeyPgDn, KeyAltP}));
  EXPECT_EQ(next.session.browser.currentRecord, 2);
  EXPECT_TRUE(next.Messages().empty());
}

TEST(QueryCommands, NothingFoundLeavesTheBrowserWhereItWas) {
  struct Case {
    const char* what;
    bool fieldView;
    K keys;
    std::string searchText;
    int64_t current;
  } cases[] = {
      {"list view", false, {KeyDown, KeyDown, KeyDown, KeyAltN}, "ZZZ", 4},
      {"the current record itself holds the text", true, {KeyEnd, KeyAltN}, "R100", 100},
      {"backward", true, {KeyAltG, '5', KeyEnter, KeyAltP}, "R5 ", 5},
      {"Esc at the prompt", true, {KeyPgDn, KeyAltS, 'x', KeyEsc}, "R1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrowserRun r(Numbered(100), c.fieldView);
    r.session.searchText = c.searchText;
    ASSERT_FALSE(r.Run(c.keys));
    EXPECT_EQ(r.session.browser.currentRecord, c.current);
    if (!c.fieldView) {
      EXPECT_EQ(r.session.browser.topRecord, 1);
    }
    EXPECT_EQ(Head(r.Text(25), std::to_string(c.current) + "/100 "),
              std::to_string(c.current) + "/100 ");
    if (c.keys.back() == KeyEsc) {
      EXPECT_TRUE(r.Messages().empty());
      EXPECT_EQ(r.session.searchText, "R1");
    } else {
      EXPECT_EQ(r.Messages(), std::vector<std::string>{c.searchText + " Not Found!"});
    }
  }
}

TEST(QueryCommands, EscDuringASearchEndsItLikeNotFound) {
  // one block: Esc typed while it is read is seen after the first few thousand records
  BrowserRun r(Numbered(5000));
  r.session.searchText = "R4999 ";
  bool typed = false;
  r.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
    if (call == platform::FileCall::Read && r.console.ScriptDone() && !typed) {
      typed = true;
      r.console.TypeAhead({KeyEsc});
    }
    return 0;
  });
  ASSERT_FALSE(r.Run({KeyAltN}));
  EXPECT_TRUE(typed);
  EXPECT_EQ(r.Messages(), std::vector<std::string>{"R4999  Not Found!"});
  EXPECT_EQ(r.session.browser.currentRecord, 1);
}

TEST(QueryCommands, AltPOnRecordOneIsAKeyWithoutACommand) {
  BrowserRun r(Numbered(5));
  r.session.searchText = "R";
  ASSERT_FALSE(r.Run({KeyAltP}));
  EXPECT_TRUE(r.ScreenShows("Options:"));
  EXPECT_TRUE(r.Messages().empty());
}

}  // namespace
}  // namespace tabulon::testing
