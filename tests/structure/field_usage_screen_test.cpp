#include "structure/field_usage_screen.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "support/scenario.h"
#include "support/table_builder.h"

namespace tabulon::testing {
namespace {

constexpr const char* PressAnyKeyTail = " - Hit A Key To Continue";

// The running list's slots from row 2 down, with their colours.
std::vector<std::pair<std::string, int>> Slots(const Scenario& s, int count) {
  std::vector<std::pair<std::string, int>> slots;
  for (int row = 2; row < 2 + count; ++row)
    slots.push_back({TrimRight(s.Chars(row, 1, 9)), s.AttrOf(row, 1, 9)});
  return slots;
}

TEST(FieldUsage, F2ListsExactAndContainedFieldsAndIndexKeysInTheirColours) {
  Scenario s;
  TableBuilder orders;
  orders.AddField("ORDNO", 'N', 6).AddField("CUSTNO", 'N', 6).AddRecord({"1", "10"});
  TableBuilder old;
  old.AddField("OLDCUSTNO", 'N', 6).AddRecord({"10"});
  // the first field that matches either way decides: CUSTNO_2 comes before CUSTNO
  TableBuilder both;
  both.AddField("CUSTNO_2", 'C', 4).AddField("CUSTNO", 'N', 6).AddRecord({"a", "10"});
  TableBuilder none;
  none.AddField("custno", 'C', 4).AddRecord({"a"});
  s.dir.Write("ORDERS.DBF", orders.Bytes());
  s.dir.Write("OLD.DBF", old.Bytes());
  s.dir.Write("BOTH.DBF", both.Bytes());
  s.dir.Write("NONE.DBF", none.Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("CUSTNO+ORDNO"));
  s.dir.Write("LOWER.NTX", NtxWithKey("custno"));
  s.dir.Write("NAME.NTX", NtxWithKey("NAME"));
  // BOTH, NONE, OLD, ORDERS: Enter on ORDERS, F2 on its line CUSTNO, the name as offered
  ASSERT_FALSE(s.Run(s.dir.path(),
                     Repeat(KeyDown, 3) + std::vector<int>{KeyEnter, KeyDown, KeyF2, KeyEnter}));
  EXPECT_EQ(s.Text(1), "Exact/Contains/Index CUSTNO");
  EXPECT_EQ(s.AttrOf(1, 1, 6), 30);
  EXPECT_EQ(s.AttrOf(1, 7, 15), 31);
  EXPECT_EQ(s.AttrOf(1, 16, 27), 29);
  const auto slots = Slots(s, 6);
  EXPECT_EQ(std::vector(slots.begin(), slots.begin() + 3),
            (std::vector<std::pair<std::string, int>>{{"BOTH", 31}, {"OLD", 31}, {"ORDERS", 30}}));
  // the index files come in directory order; the key is compared in capitals
  std::vector<std::pair<std::string, int>> indexes(slots.begin() + 3, slots.begin() + 5);
  std::sort(indexes.begin(), indexes.end());
  EXPECT_EQ(indexes, (std::vector<std::pair<std::string, int>>{{"LOWER", 29}, {"ORDERS", 29}}));
  EXPECT_EQ(slots[5].first, "");
  EXPECT_EQ(s.Text(25), std::string(" 5 Found!, 0 Fields Modified") + PressAnyKeyTail);
}

// T1: NAME C 6, four records, the last deleted; T2: NAME C 2; T3 has no NAME.
struct ChangeTables : Scenario {
  ChangeTables() {
    dir.Write("T1.DBF", T1({"XYZ123", "ABC999", "ABCDEF", "QQQQQQ"}).Bytes());
    dir.Write("T2.DBF", T2({"ZZ", "AB"}).Bytes());
    dir.Write("T3.DBF", T3().Bytes());
    dir.Write("Q.NTX", NtxWithKey("NAME"));
  }
  static TableBuilder T1(const std::vector<std::string>& names) {
    TableBuilder b;
    b.AddField("NAME", 'C', 6).AddField("AMT", 'N', 4);
    for (size_t i = 0; i < names.size(); ++i) b.AddRecord({names[i], "12"}, i == 3);
    return b;
  }
  static TableBuilder T2(const std::vector<std::string>& names) {
    TableBuilder b;
    b.AddField("NAME", 'C', 2);
    for (const std::string& name : names) b.AddRecord({name});
    return b;
  }
  static TableBuilder T3() {
    TableBuilder b;
    b.AddField("CODE", 'C', 3).AddRecord({"abc"});
    return b;
  }
  // Enter on T1, Esc at "No Matching Index", F3 on NAME with the name as offered, the
  // value typed, Enter, and the scope chosen by its keys.
  bool RunChange(const std::string& typed, const std::vector<int>& scope) {
    return Run(dir.path(), std::vector<int>{KeyEnter, KeyEsc, KeyF3, KeyEnter} + Keys(typed) +
                               std::vector<int>{KeyEnter} + scope);
  }
};

// The Structure screen of T1, as the end of a field usage leaves it: the whole screen.
std::vector<std::string> T1Screen(Scenario& s) {
  std::vector<std::string> screen(25);
  screen[0] = "Enter=View/Edit,Help(F1),FldUse(F2),ChngeFld(F3),Path(F4),Edit Hdr(F5),Print(F9)";
  const std::string at(30, ' ');
  screen[10] = at + "╓T1.DBF───────────╖";
  screen[11] = at + "║NAME       C    6║";
  screen[12] = at + "║AMT        N    4║";
  screen[13] = at + "║Matching Index:  ║";
  screen[14] = at + "╙─────────" + s.clock.TimeOfDay() + "╜";
  screen[24] = "Updated: 3\\5\\94, 4 Records Length 11 , Fields: 2";
  return screen;
}

const std::vector<int> AllTables = {KeyDown, KeyEnter};
const std::vector<int> ThisTable = {KeyEnter};

TEST(FieldUsage, F3WritesTheValueOnlyWhereTheFieldDoesNotBeginWithIt) {
  ChangeTables s;
  ASSERT_FALSE(s.RunChange("ABC", AllTables));
  // the rest of each field stays; the deleted record is changed, its flag kept; T2's field
  // takes as much of the value as it holds
  EXPECT_EQ(s.dir.Read("T1.DBF"),
            ChangeTables::T1({"ABC123", "ABC999", "ABCDEF", "ABCQQQ"}).Bytes());
  EXPECT_EQ(s.dir.Read("T2.DBF"), ChangeTables::T2({"AB", "AB"}).Bytes());
  EXPECT_EQ(s.dir.Read("T3.DBF"), ChangeTables::T3().Bytes());
  EXPECT_EQ(Slots(s, 3),
            (std::vector<std::pair<std::string, int>>{{"T1", 30}, {"T2", 30}, {"", 31}}))
      << "no index file is listed when a value is written";
  EXPECT_EQ(s.Text(25), std::string(" 2 Found!, 3 Fields Modified") + PressAnyKeyTail);
}

TEST(FieldUsage, CtrlZOnTheStructureScreenUndoesTheChangesOneTableAtATime) {
  const std::vector<std::string> t1Before = {"XYZ123", "ABC999", "ABCDEF", "QQQQQQ"};
  const std::vector<std::string> t1After = {"ABC123", "ABC999", "ABCDEF", "ABCQQQ"};
  struct Case {
    int undos;
    std::vector<std::string> t1;
    std::vector<std::string> t2;
    std::string row25;
    int beeps;
  };
  const std::vector<Case> cases = {
      {0, t1After, {"AB", "AB"}, "Updated: 3\\5\\94, 4 Records Length 11 , Fields: 2", 0},
      // the most recent change first: T2's, then T1's, then nothing is left
      {1, t1After, {"ZZ", "AB"}, "Undone: Change Of NAME", 0},
      {2, t1Before, {"ZZ", "AB"}, "Undone: Change Of NAME", 0},
      {3, t1Before, {"ZZ", "AB"}, "Nothing To Undo", 1},
  };
  for (const Case& c : cases) {
    ChangeTables s;
    // a key after the count, Esc at "No Matching Index", then Ctrl-Z or Alt-U
    std::vector<int> keys = {' ', KeyEsc};
    for (int i = 0; i < c.undos; ++i) keys.push_back(i % 2 == 0 ? KeyCtrlZ : KeyAltU);
    ASSERT_FALSE(s.Run(s.dir.path(), std::vector<int>{KeyEnter, KeyEsc, KeyF3, KeyEnter} +
                                         Keys("ABC") + std::vector<int>{KeyEnter} + AllTables +
                                         keys));
    EXPECT_EQ(s.dir.Read("T1.DBF"), ChangeTables::T1(c.t1).Bytes()) << c.undos;
    EXPECT_EQ(s.dir.Read("T2.DBF"), ChangeTables::T2(c.t2).Bytes()) << c.undos;
    std::vector<std::string> screen = T1Screen(s);
    screen[24] = c.row25;
    EXPECT_EQ(s.Rows(1, 25), screen) << c.undos;
    EXPECT_EQ(s.console.beeps(), c.beeps) << c.undos;
  }
}

TEST(FieldUsage, F3ScopesEmptyValuesAndFailedWrites) {
  struct Case {
    const char* what;
    std::string typed;
    std::vector<int> scope;
    bool failSecondWrite;
    std::vector<std::string> t1;
    std::vector<std::string> t2;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"This DBF changes only the current table",
       "ABC",
       ThisTable,
       false,
       {"ABC123", "ABC999", "ABCDEF", "ABCQQQ"},
       {"ZZ", "AB"},
       " 1 Found!, 2 Fields Modified"},
      // Enter with the cursor in column 1: lists like F2, index files too
      {"an empty value writes nothing",
       "",
       AllTables,
       false,
       {"XYZ123", "ABC999", "ABCDEF", "QQQQQQ"},
       {"ZZ", "AB"},
       " 3 Found!, 0 Fields Modified"},
      // blanks typed before the cursor count; the value is cut to the field's 6 bytes
      {"a value longer than the field line's field",
       "AB DEFGH",
       AllTables,
       false,
       {"AB DEF", "AB DEF", "AB DEF", "AB DEF"},
       {"AB", "AB"},
       " 2 Found!, 5 Fields Modified"},
      // the write of record 4 fails: said, and nothing more is written, T2 included
      {"a failed write stops the run and is not counted",
       "ABC",
       AllTables,
       true,
       {"ABC123", "ABC999", "ABCDEF", "QQQQQQ"},
       {"ZZ", "AB"},
       " 1 Found!, 1 Fields Modified"},
  };
  for (const Case& c : cases) {
    ChangeTables s;
    int writes = 0;
    if (c.failSecondWrite) {
      s.files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
        return call == platform::FileCall::Write && path.ends_with("/T1.DBF") && ++writes == 2 ? EIO
                                                                                               : 0;
      });
    }
    ASSERT_FALSE(s.RunChange(c.typed, c.scope)) << c.what;
    EXPECT_EQ(s.dir.Read("T1.DBF"), ChangeTables::T1(c.t1).Bytes()) << c.what;
    EXPECT_EQ(s.dir.Read("T2.DBF"), ChangeTables::T2(c.t2).Bytes()) << c.what;
    EXPECT_EQ(s.Text(25), c.message + PressAnyKeyTail) << c.what;
    EXPECT_EQ(s.Shown("Write Error On Record #:  4"), c.failSecondWrite) << c.what;
  }
}

TEST(FieldUsage, EscAtAPromptChangesNothingAndTheScreenLoadsAgain) {
  for (const std::vector<int>& keys :
       {std::vector<int>{KeyF3, KeyEsc}, std::vector<int>{KeyF3, KeyEnter, KeyEsc},
        std::vector<int>{KeyF3, KeyEnter, 'A', KeyEnter, KeyEsc}}) {
    ChangeTables s;
    // the load asks "No Matching Index" again
    ASSERT_FALSE(
        s.Run(s.dir.path(), std::vector<int>{KeyEnter, KeyEsc} + keys + std::vector<int>{KeyEsc}));
    EXPECT_EQ(s.dir.Read("T1.DBF"),
              ChangeTables::T1({"XYZ123", "ABC999", "ABCDEF", "QQQQQQ"}).Bytes());
    EXPECT_EQ(s.Rows(1, 25), T1Screen(s));  // no count: nothing was searched
  }
}

TEST(FieldUsage, AfterTheCountAKeyLoadsTheStructureScreenAgain) {
  ChangeTables s;
  ASSERT_FALSE(
      s.Run(s.dir.path(), std::vector<int>{KeyEnter, KeyEsc, KeyF2, KeyEnter, ' ', KeyEsc}));
  EXPECT_EQ(s.Rows(1, 25), T1Screen(s));
}

}  // namespace
}  // namespace tabulon::testing
