#include "shell/search_all_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "support/scenario.h"
#include "support/table_builder.h"

namespace tabulon::testing {
namespace {

std::string Names(const std::vector<std::string>& names) {
  TableBuilder b;
  b.AddField("NAME", 'C', 10);
  for (const std::string& name : names) b.AddRecord({name});
  return b.Bytes();
}

// A.DBF holds the text in records 2 and 4, "B,1.DBF" (a comma in its name) in record 3,
// C.DBF nowhere.
struct ThreeTables : Scenario {
  ThreeTables() {
    dir.Write("A.DBF", Names({"Doe", "Smith", "Jones", "SMITHSON"}));
    dir.Write("B,1.DBF", Names({"x", "y", "smith"}));
    dir.Write("C.DBF", Names({"Doe"}));
    // each wait in a browser: the table and its status line up to " Active"
    console.betweenKeys = [this](int) {
      const std::string status = Text(25);
      const size_t active = status.find(" Active");
      // the search's own screen leaves row 25 as the browser left it
      if (active == std::string::npos || ScreenShows("Searching All Databases")) return;
      const std::string& path = session.table.path;
      browsed.push_back(path.substr(path.rfind('/') + 1) + " " + status.substr(0, active));
      marked.push_back(session.browser.showingSearchHits && session.searchText == "SMITH");
    };
  }
  std::vector<std::string> ViewingMessages() const {
    std::vector<std::string> shown;
    for (const std::string& text : Messages())
      if (text == "Top" || text == "End" || text == shell::ViewHitsText) shown.push_back(text);
    return shown;
  }
  std::vector<std::string> browsed;
  std::vector<bool> marked;
};

TEST(SearchAllScreen, F5FindsTheHitsAndCtrlPgDnStepsThroughThemUntilEsc) {
  ThreeTables s;
  // View is the menu's first item
  ASSERT_FALSE(
      s.Run(s.dir.path(), std::vector<int>{KeyF5} + Keys("smith") +
                              std::vector<int>{KeyEnter, KeyEnter, KeyCtrlPgDn, KeyCtrlPgDn,
                                               KeyCtrlPgDn, KeyCtrlPgUp, KeyEsc}));
  // the comma is part of the table's name: B,1.DBF opens at its hit, not B at record 1
  EXPECT_EQ(s.browsed, (std::vector<std::string>{"A.DBF 2/4", "A.DBF 4/4", "B,1.DBF 3/3",
                                                 "B,1.DBF 3/3", "A.DBF 4/4"}));
  EXPECT_EQ(s.marked, std::vector<bool>(5, true));
  EXPECT_EQ(s.ViewingMessages(),
            (std::vector<std::string>{shell::ViewHitsText, "Top", "End", "End"}));
  // Esc ended the viewing: the directory is listed afresh
  EXPECT_FALSE(s.session.hitViewing.has_value());
  EXPECT_TRUE(s.ScreenShows("3 DBFs, "));
  EXPECT_EQ(s.session.fileNames, (std::vector<std::string>{"A.DBF", "B,1.DBF", "C.DBF"}));
  EXPECT_EQ(s.session.searchText, "SMITH");
}

TEST(SearchAllScreen, MenuTitleCountsTheHitsAndContinueReadsTheDirectoryAgain) {
  ThreeTables s;
  std::vector<std::string> menuTitles;
  s.console.betweenKeys = [&](int) {
    // a table made while the list stands is listed after the search
    if (!s.dir.Exists("D.DBF")) s.dir.Write("D.DBF", Names({"Smith"}));
    if (s.ScreenShows("View")) menuTitles.push_back(s.Text(11));
  };
  ASSERT_FALSE(s.Run(s.dir.path(), std::vector<int>{KeyF5} + Keys("smith") +
                                       std::vector<int>{KeyEnter, KeyDown, KeyEnter}));
  ASSERT_FALSE(menuTitles.empty());
  EXPECT_NE(menuTitles.front().find(" 3 Found!"), std::string::npos) << menuTitles.front();
  EXPECT_TRUE(s.ScreenShows("4 DBFs, "));
  EXPECT_TRUE(s.browsed.empty());
}

TEST(SearchAllScreen, EscAtThePromptOrAnEmptyTextSearchesNothing) {
  for (const std::vector<int>& answer : {std::vector<int>{KeyEsc}, std::vector<int>{KeyEnter}}) {
    ThreeTables s;
    ASSERT_FALSE(s.Run(s.dir.path(), std::vector<int>{KeyF5} + answer));
    EXPECT_FALSE(s.ScreenShows("Found!"));
    EXPECT_TRUE(s.ScreenShows("3 DBFs, "));
  }
}

TEST(SearchAllScreen, AltAInTheBrowserClosesTheTableAndSearchesTheListedTables) {
  ThreeTables s;
  // Enter on A.DBF, Esc at "No Matching Index", Enter on its first field
  ASSERT_FALSE(s.Run(s.dir.path(), std::vector<int>{KeyEnter, KeyEsc, KeyEnter, KeyAltA} +
                                       Keys("jones") + std::vector<int>{KeyEnter, KeyEnter}));
  EXPECT_EQ(s.browsed, (std::vector<std::string>{"A.DBF 1/4", "A.DBF 3/4"}));
  EXPECT_TRUE(s.Shown("Top"));
  EXPECT_EQ(s.session.searchText, "JONES");
  ASSERT_TRUE(s.session.hitViewing.has_value());
  EXPECT_EQ(s.session.hitViewing->hits, (std::vector<query::TableHit>{{1, 3}}));
}

}  // namespace
}  // namespace tabulon::testing
