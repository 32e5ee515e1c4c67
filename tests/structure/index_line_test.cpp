#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dbf/format.h"
#include "platform/key_codes.h"
#include "support/real_world.h"
#include "support/scenario.h"
#include "support/temp_dir.h"

namespace tabulon::testing {
namespace {

// The database container's tables, copied with everything beside them.
void CopyFoxproDatabase(const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(RealWorldDir() + "foxprodb/"))
    dir.Write(entry.path().filename().string(), ReadFileBytes(entry.path().string()));
}

std::vector<std::string> MarkedFields(const dbf::Table& table) {
  std::vector<std::string> names;
  for (int i = 1; i <= table.fieldCount(); ++i)
    if (table.field(i).keyField()) names.push_back(dbf::FieldName(table, i));
  return names;
}

// Their CDX tags key on the container's long names: CONTACT_TYPE_ID is the table's
// CONTACT_TY.
TEST(IndexLines, CompoundIndexesOfAContainersTablesMatchByTheLongNames) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  struct Case {
    const char* table;
    const char* line;
    std::vector<std::string> marked;
  };
  const std::vector<Case> cases = {
      {"contacts.dbf", ">contacts.CDX", {"CONTACT_ID", "CONTACT_TY"}},
      // CONTACT_T2 is CONTACT_TYPE, a part of the key's name
      {"types.dbf", ">types.CDX", {"CONTACT_TY", "CONTACT_T2"}},
      {"calls.dbf", ">calls.CDX", {"CALL_ID", "CONTACT_ID"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    Scenario s;
    CopyFoxproDatabase(s.dir);
    ASSERT_FALSE(s.Run(s.dir / c.table, {KeyEnd}));  // the last line in view
    EXPECT_TRUE(s.ScreenShows(c.line));
    EXPECT_FALSE(s.ScreenShows("No Matching Index"));
    EXPECT_EQ(MarkedFields(s.session.table), c.marked);
  }
}

// Each tag of the real compound indexes is compared with its table, long names and all.
TEST(IndexLines, TheViewerComparesEveryTagOfARealCompoundIndex) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  struct Case {
    const char* table;
    std::vector<std::string> lines;  // the last lines of the box
  };
  const std::vector<Case> cases = {
      {"calls.dbf",
       {"CALL_ID: Keys: 16, In Step With The Table",
        "CONTACT_ID: Keys: 16, In Step With The Table"}},
      {"contacts.dbf",
       {"CONTACT_ID: Keys: 5, In Step With The Table", "TYPE_ID: Keys: 5, In Step With The Table"}},
      {"types.dbf", {"TYPE_ID: Keys: 2, In Step With The Table"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    Scenario s;
    CopyFoxproDatabase(s.dir);
    ASSERT_FALSE(s.Run(s.dir / c.table, {KeyEnd, KeyEnter}));
    for (const std::string& line : c.lines) EXPECT_TRUE(s.ScreenShows("║" + line)) << line;
  }
}

std::string Fixture(const std::string& name) {
  return ReadFileBytes(std::string(TABULON_SOURCE_DIR) + "/tests/index/fixtures/" + name);
}

// CUSTNO, the key of CUST.NTX, is the first field: 8 bytes after the flag.
void SetCustomerNumber(std::string& table, int record, const std::string& number) {
  const size_t headerLength = static_cast<uint8_t>(table[8]) | static_cast<uint8_t>(table[9]) << 8;
  const size_t recordLength = static_cast<uint8_t>(table[10]) | static_cast<uint8_t>(table[11])
                                                                    << 8;
  table.replace(headerLength + static_cast<size_t>(record - 1) * recordLength + 1, 8, number);
}

// The golden table and its NTX index, as libxbase64 wrote them (300 keys), changed.
struct Customers : Scenario {
  std::string table = Fixture("CUST.DBF");
  std::string ntx = Fixture("CUST.NTX");
  void Write() {
    dir.Write("CUST.DBF", table);
    dir.Write("CUST.NTX", ntx);
  }
  // The Structure screen, then keys on its last line, the index line.
  bool OnIndexLine(std::vector<int> keys) {
    Write();
    keys.insert(keys.begin(), KeyEnd);
    return Run(dir / "CUST.DBF", keys);
  }
};

TEST(IndexLines, TheViewerSaysHowTheIndexStandsWithTheTable) {
  struct Case {
    const char* what;
    std::function<void(Customers&)> change;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"in step", [](Customers&) {}, "Keys: 300, In Step With The Table"},
      {"a key field changed",
       [](Customers& c) {
         SetCustomerNumber(c.table, 4, "99999999");
         SetCustomerNumber(c.table, 7, "99999998");
       },
       "Out Of Step: 0 Missing / 0 Extra / 2 Different"},
      {"a record appended",
       [](Customers& c) {
         const size_t recordLength =
             static_cast<uint8_t>(c.table[10]) | static_cast<uint8_t>(c.table[11]) << 8;
         const size_t end = c.table.size() - 1;  // before the end marker
         c.table.insert(end, c.table.substr(end - recordLength, recordLength));
         c.table[4] = static_cast<char>(c.table[4] + 1);
       },
       "Out Of Step: 1 Missing / 0 Extra / 0 Different"},
      {"an expression not evaluated here",
       [](Customers& c) { c.ntx.replace(22, 16, std::string("SOUNDEX(CUSTNO)\0", 16)); },
       "Not Checked: the function SOUNDEX() is not read here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Customers s;
    c.change(s);
    ASSERT_FALSE(s.OnIndexLine({KeyEnter}));
    // the header's lines, then this one, last in the box
    EXPECT_TRUE(s.ScreenShows("Key Length = 8"));
    EXPECT_TRUE(s.ScreenShows(std::string("║") + c.line));
    EXPECT_EQ(s.dir.Read("CUST.NTX"), s.ntx);
  }
}

// Esc typed once while row 25 shows the progress of a run over the table.
void EscDuringProgress(Customers& s, const std::string& progress) {
  s.console.onPresent = [&s, progress, typed = false]() mutable {
    if (!typed && s.Text(25).starts_with(progress)) {
      typed = true;
      s.console.TypeAhead({KeyEsc});
    }
  };
}

TEST(IndexLines, WhatTheViewerFindsSetsOrClearsTheBrowsersMark) {
  struct Case {
    const char* what;
    std::function<void(Customers&)> change;
    std::vector<int> keys;  // before the viewer
    bool marked;
  };
  const std::vector<Case> cases = {
      {"a key changed behind the index's back",
       [](Customers& c) { SetCustomerNumber(c.table, 4, "99999999"); },
       {},
       true},
      // Ctrl-Z writes the key back: in step again, as only the comparison can tell
      {"a key edited and the edit undone",
       [](Customers&) {},
       {KeyHome, KeyEnter, '9', KeyEnter, KeyCtrlZ, KeyEsc},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Customers s;
    c.change(s);
    std::vector<int> keys = c.keys;
    // the viewer on the index line, closed, then the browser
    for (int key : {KeyEnd, KeyEnter, KeyEsc, KeyHome, KeyEnter}) keys.push_back(key);
    s.Write();
    ASSERT_FALSE(s.Run(s.dir / "CUST.DBF", keys));
    EXPECT_EQ(s.Text(25).find(" Index Stale") != std::string::npos, c.marked) << s.Text(25);
    EXPECT_EQ(s.dir.Read("CUST.NTX"), s.ntx);
  }
}

TEST(IndexLines, EscStopsTheComparison) {
  Customers s;
  EscDuringProgress(s, "Checking CUST.NTX: ");
  ASSERT_FALSE(s.OnIndexLine({KeyEnter}));
  EXPECT_TRUE(s.ScreenShows("Not Checked: stopped by Esc"));
}

TEST(IndexLines, AltRRebuildsTheIndexAndKeepsTheOldOneAsItsBackup) {
  Customers s;
  SetCustomerNumber(s.table, 4, "99999999");
  // Alt-R, then the viewer on the new file
  ASSERT_FALSE(s.OnIndexLine({KeyAltR, KeyEnter}));
  EXPECT_TRUE(s.Shown("CUST.NTX Reindexed - Old Index Kept As CUST.NTX.BAK"));
  EXPECT_EQ(s.dir.Read("CUST.NTX.BAK"), s.ntx);
  EXPECT_NE(s.dir.Read("CUST.NTX"), s.ntx);
  EXPECT_TRUE(s.ScreenShows("║Keys: 300, In Step With The Table"));
  EXPECT_EQ(s.dir.Read("CUST.DBF"), s.table);
}

TEST(IndexLines, EscStopsTheComparisonWhileTheKeysAreRead) {
  Customers s;
  // 5,000 records, the golden ones over and over, and an index of all their keys
  const size_t headerLength = static_cast<uint8_t>(s.table[8]) | static_cast<uint8_t>(s.table[9])
                                                                     << 8;
  const size_t recordLength = static_cast<uint8_t>(s.table[10]) | static_cast<uint8_t>(s.table[11])
                                                                      << 8;
  const std::string records = s.table.substr(headerLength, 300 * recordLength);
  std::string table = s.table.substr(0, headerLength);
  for (int i = 0; i < 5000; ++i)
    table += records.substr(static_cast<size_t>(i % 300) * recordLength, recordLength);
  table += '\x1A';
  table[4] = static_cast<char>(5000 & 0xFF);
  table[5] = static_cast<char>(5000 >> 8);
  s.table = table;
  EscDuringProgress(s, "Checking CUST.NTX: 0/5000");
  ASSERT_FALSE(s.OnIndexLine({KeyAltR, KeyEnter}));
  EXPECT_TRUE(s.Shown("CUST.NTX Reindexed - Old Index Kept As CUST.NTX.BAK"));
  EXPECT_TRUE(s.ScreenShows("║Not Checked: stopped by Esc"));
}

// The real compound indexes rebuilt: every tag in step with its table afterwards.
TEST(IndexLines, AltRRebuildsARealCompoundIndex) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  Scenario s;
  CopyFoxproDatabase(s.dir);
  const std::string cdx = s.dir.Read("calls.CDX");
  ASSERT_FALSE(s.Run(s.dir / "calls.dbf", {KeyEnd, KeyAltR, KeyEnter}));
  EXPECT_TRUE(s.Shown("calls.CDX Reindexed - Old Index Kept As calls.CDX.BAK"))
      << ::testing::PrintToString(s.Messages());
  EXPECT_EQ(s.dir.Read("calls.CDX.BAK"), cdx);
  for (const char* line : {"║CALL_ID: Keys: 16, In Step With The Table",
                           "║CONTACT_ID: Keys: 16, In Step With The Table"})
    EXPECT_TRUE(s.ScreenShows(line)) << line;
}

// An undo on the Structure screen after a rebuild puts the rebuilt index out of step.
TEST(IndexLines, AnUndoAfterReindexIsSaidAgain) {
  Customers s;
  ASSERT_FALSE(s.OnIndexLine(
      {KeyHome, KeyEnter, '9', KeyEnter, KeyEsc, KeyEnd, KeyAltR, KeyCtrlZ, KeyHome, KeyEnter}));
  const std::string news = "CUST.NTX Now Out Of Step - Reindex On Structure Screen";
  const std::vector<std::string> messages = s.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), news), 2)
      << ::testing::PrintToString(messages);
  EXPECT_EQ(s.dir.Read("CUST.DBF"), s.table);
  EXPECT_NE(s.Text(25).find(" Index Stale"), std::string::npos) << s.Text(25);
}

TEST(IndexLines, AReindexThatCannotBeDoneWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(Customers&)> change;
    std::vector<int> keys;
    std::string message;  // after the directory
  };
  const std::vector<Case> cases = {
      {"a backup already there",
       [](Customers& c) { c.dir.Write("CUST.NTX.BAK", "old"); },
       {KeyAltR},
       "Not Reindexed: {dir}/CUST.NTX.BAK is there already and is never overwritten"},
      {"an expression not evaluated here",
       [](Customers& c) { c.ntx.replace(22, 16, std::string("SOUNDEX(CUSTNO)\0", 16)); },
       {KeyAltR},
       "Not Reindexed: the function SOUNDEX() is not read here"},
      {"a FOR condition",
       [](Customers& c) { c.ntx.replace(282, 11, std::string("NAME > 'A'\0", 11)); },
       {KeyAltR},
       "Not Reindexed: it has a FOR condition (NAME > 'A')"},
      {"Esc part way",
       [](Customers& c) { EscDuringProgress(c, "Reindex CUST.NTX: "); },
       {KeyAltR},
       "Reindex Stopped - CUST.NTX Left As It Was"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Customers s;
    c.change(s);
    const bool backup = s.dir.Exists("CUST.NTX.BAK");
    ASSERT_FALSE(s.OnIndexLine(c.keys));
    std::string message = c.message;
    if (const size_t at = message.find("{dir}"); at != std::string::npos)
      message.replace(at, 5, s.dir.path());
    EXPECT_TRUE(s.Shown(message)) << ::testing::PrintToString(s.Messages());
    EXPECT_EQ(s.dir.Read("CUST.NTX"), s.ntx);
    // and no new file beside it
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(s.dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"CUST.DBF", "CUST.NTX"};
    if (backup) expected.push_back("CUST.NTX.BAK");
    EXPECT_EQ(names, expected);
    if (backup) {
      EXPECT_EQ(s.dir.Read("CUST.NTX.BAK"), "old");
    }
  }
}

TEST(IndexLines, ReindexIsOfferedInTheOptionsMenuAndClearsTheStaleMark) {
  Customers s;
  // a key edited in the browser, back to the Structure screen, Reindex from the Options
  // menu on the index line, and into the browser again
  ASSERT_FALSE(s.OnIndexLine({KeyHome, KeyEnter, '9', KeyEnter, KeyEsc, KeyEnd, KeyF1}));
  EXPECT_TRUE(s.Shown("CUST.NTX Now Out Of Step - Reindex On Structure Screen"));
  EXPECT_TRUE(s.ScreenShows("Reindex (Alt-R)"));
  Customers t;
  ASSERT_FALSE(t.OnIndexLine(
      {KeyHome, KeyEnter, '9', KeyEnter, KeyEsc, KeyEnd, KeyF1, 'R', KeyHome, KeyEnter}));
  EXPECT_TRUE(t.Shown("CUST.NTX Reindexed - Old Index Kept As CUST.NTX.BAK"));
  EXPECT_EQ(t.Text(25).find(" Index Stale"), std::string::npos) << t.Text(25);
}

}  // namespace
}  // namespace tabulon::testing
