#include "query/record_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/format.h"
#include "platform/key_codes.h"
#include "query/count_delete.h"
#include "query/query_fixture.h"
#include "support/table_builder.h"

namespace tabulon::testing {
namespace {

using query::PassAction;
using query::PassEnd;

// n records of NAME C 10: "R1", "R2", ...; every third one (3, 6, ...) holds SMITH.
TableBuilder Names(int n) {
  TableBuilder b;
  b.AddField("NAME", 'C', 10);
  for (int i = 1; i <= n; ++i) b.AddRecord({i % 3 == 0 ? "SMITH" : "R" + std::to_string(i)});
  return b;
}

query::ConditionList Smith(const dbf::Table& table) {
  query::ConditionList list = query::ConditionList::For(table);
  // Contains, not equals: NAME is padded to 10 bytes, so "= SMITH" would match nothing.
  list.Set(1, "$ ", "SMITH");
  return list;
}

std::vector<int64_t> Visited(OpenTable& t, int blockRecords, int64_t first, int64_t last,
                             bool downward) {
  query::PassOptions options;
  options.blockBytes = static_cast<size_t>(blockRecords) * 11;
  query::RecordPass pass(t.ui, t.table, options);
  std::vector<int64_t> numbers;
  const query::RecordVisitor visit = [&](query::PassRecord& record) {
    numbers.push_back(record.number());
    // each record is handed out whole: its own bytes
    EXPECT_EQ(record.bytes(), t.original.substr(static_cast<size_t>(t.table.header.headerLength() +
                                                                    (record.number() - 1) * 11),
                                                11));
    return query::Visit::Skip;
  };
  if (downward)
    pass.RunDownward(first, last, visit);
  else
    pass.Run(first, last, visit);
  return numbers;
}

std::vector<int64_t> Range(int64_t from, int64_t to) {
  std::vector<int64_t> numbers;
  for (int64_t n = from; from <= to ? n <= to : n >= to; n += from <= to ? 1 : -1)
    numbers.push_back(n);
  return numbers;
}

TEST(RecordPass, VisitsEveryRecordOfTheRangeOnceWhateverTheBlockSize) {
  OpenTable t(Names(20));
  struct Case {
    int64_t first, last;
    bool downward;
    std::vector<int64_t> expected;
  } cases[] = {
      {1, 20, false, Range(1, 20)},
      {7, 13, false, Range(7, 13)},
      {20, 20, false, {20}},
      {21, 20, false, {}},
      {20, 1, true, Range(20, 1)},
      {9, 2, true, Range(9, 2)},
      {0, 1, true, {}},
  };
  for (int block : {1, 3, 4, 20, 100000}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("block " + std::to_string(block) + ", " + std::to_string(c.first) + ".." +
                   std::to_string(c.last));
      EXPECT_EQ(Visited(t, block, c.first, c.last, c.downward), c.expected);
    }
  }
}

TEST(RecordPass, ShowsTheLastRecordAndCountOnRow25InTheAccentColour) {
  OpenTable t(Names(20));
  const query::PassResult result =
      query::RunConditionPass(t.Context(4), PassAction::Count, Smith(t.table));
  // Records 3, 6, 9, 12, 15 and 18 hold SMITH.
  EXPECT_EQ(result.matchCount, 6);
  EXPECT_EQ(result.end, PassEnd::Finished);
  EXPECT_EQ(t.Chars(25, 1, 18), " 20      Count= 6 ");
  EXPECT_EQ(t.Attr(25, 2), t.ui.colours().accent);
  EXPECT_EQ(t.Attr(25, 10), t.ui.colours().accent);
  EXPECT_EQ(t.Messages(), std::vector<std::string>{"Done ! - Found  6"});
  EXPECT_EQ(t.FileBytes(), t.original);

  // downward, a shorter number leaves no digit of a longer one behind
  query::RecordPass pass(t.ui, t.table);
  // From 12 down to 1 the number loses a digit at record 9, and column 3 must be blank again.
  pass.RunDownward(12, 1, [](query::PassRecord&) { return query::Visit::Skip; });
  EXPECT_EQ(t.Chars(25, 1, 4), " 1  ");
}

// Record numbers of ten digits show whole, the count after them with a blank between, on
// a row 25 the pass has cleared: a header counting 4,000,000,000 records over a file made
// sparse to hold them, of which the pass reads only the last few.
TEST(RecordPass, TenDigitRecordNumbersShowWhole) {
  constexpr int64_t Count = 4'000'000'000;
  const TableBuilder b = Names(3).RecordCount(Count);
  OpenTable t(b);
  std::filesystem::resize_file(t.dir / "T.DBF",
                               static_cast<uintmax_t>(b.headerLength() + Count * 11));
  t.ui.screen().StatusLine(25, std::string(80, 'x'));
  query::PassOptions options;
  options.showCount = true;
  query::RecordPass pass(t.ui, t.table, options);
  const query::PassResult result =
      pass.Run(Count - 11, Count, [](query::PassRecord&) { return query::Visit::Match; });
  EXPECT_EQ(result.matchCount, 12);
  EXPECT_EQ(t.Text(25), " 4000000000 Count= 12");
}

TEST(CountDeleteUndelete, DeleteAndUnDeleteWriteOnlyTheFlagsOfMatchingRecords) {
  struct Case {
    PassAction action;
    bool withCondition;
    std::string flags;  // of records 1..6 after the pass; 2 and 4 are deleted before
    int64_t writes;     // a flag that already holds the value is not written again
  } cases[] = {
      {PassAction::Count, true, " * *  ", 0},     {PassAction::Delete, true, " ***  ", 1},
      {PassAction::Delete, false, "******", 4},   {PassAction::UnDelete, true, "   *  ", 1},
      {PassAction::UnDelete, false, "      ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    TableBuilder b;
    b.AddField("NAME", 'C', 10);
    for (int i = 1; i <= 6; ++i)
      b.AddRecord({i == 3 || i == 2 ? "SMITH" : "JONES"}, i == 2 || i == 4);
    OpenTable t(b);
    const query::ConditionList conditions =
        c.withCondition ? Smith(t.table) : query::ConditionList::For(t.table);
    const query::PassResult result = query::RunConditionPass(t.Context(4), c.action, conditions);
    EXPECT_EQ(t.Flags(), c.flags);
    EXPECT_EQ(result.matchCount, c.withCondition ? 2 : 6);
    EXPECT_EQ(result.writes, c.writes);
    std::string expected = t.original;
    for (int n = 1; n <= 6; ++n)
      expected[static_cast<size_t>(t.table.header.headerLength() + (n - 1) * 11)] =
          c.flags[static_cast<size_t>(n - 1)];
    EXPECT_EQ(t.FileBytes(), expected) << "only flag bytes change";
    // the pass is one undo step that puts every flag back
    if (c.action != PassAction::Count) {
      EXPECT_EQ(t.undo.UndoLast(t.files, &t.table).result, dbf::UndoJournal::Result::Undone);
      EXPECT_EQ(t.FileBytes(), t.original);
    }
    EXPECT_TRUE(t.undo.empty());
  }
}

TEST(CountDeleteUndelete, EscStopsADeletePassAfterTheRecordBeingHandled) {
  // blocks of 4 records: Esc typed while the third block (records 9-12) is read is seen
  // before the fourth is read; a key other than Esc is kept for after the pass. The reads: the
  // count read again, the header's start at the pass's start, then each block and its check before
  // its first write.
  OpenTable t(Names(20));
  t.OnCall(platform::FileCall::Read, [&](int n) {
    if (n == 3) t.console.TypeAhead({'x'});
    if (n == 7) t.console.TypeAhead({KeyEsc});
    return 0;
  });
  const query::PassResult result =
      query::RunConditionPass(t.Context(4), PassAction::Delete, query::ConditionList::For(t.table));
  EXPECT_EQ(result.end, PassEnd::Escaped);
  EXPECT_EQ(result.matchCount, 12);
  EXPECT_EQ(t.Flags(), std::string(12, '*') + std::string(8, ' '));
  EXPECT_EQ(t.Messages(), std::vector<std::string>{"Done ! - Found  12"});
  EXPECT_EQ(t.ui.GetKey(), 'x');
  EXPECT_EQ(t.ui.GetKey(), 0);
  t.files.SetFaultHook({});
  EXPECT_EQ(t.undo.UndoLast(t.files, &t.table).text, "Undone: Delete By Conditions");
  EXPECT_EQ(t.FileBytes(), t.original);
}

TEST(CountDeleteUndelete, ARecordThatCannotBeReadIsReportedAndTheOthersAreTested) {
  // after the count read again, the second block (records 5-8) fails, then record 6
  // again when read alone
  OpenTable t(Names(12));
  t.OnCall(platform::FileCall::Read, [](int n) { return n == 3 || n == 5 ? EIO : 0; });
  // a condition every record satisfies, but only when it is read
  query::ConditionList list = query::ConditionList::For(t.table);
  list.Set(1, "!$", "XYZ");
  const query::PassResult result = query::RunConditionPass(t.Context(4), PassAction::Count, list);
  EXPECT_TRUE(result.readFailed);
  EXPECT_EQ(result.matchCount, 11);
  EXPECT_EQ(t.Messages(),
            (std::vector<std::string>{"Read Error On Record #:  6", "Done ! - Found  11"}));
}

// Keys typed while the pass looks for Esc come back after it in the order typed, extended
// ones and the program's own pending keys among them; those after the Esc stay where they are.
TEST(RecordPass, KeysOtherThanEscAreKeptInOrderForAfterThePass) {
  struct Case {
    std::string stuffed;
    std::vector<int> typed;
    PassEnd end;
    std::vector<int> after;
  } cases[] = {
      {"", {'a', KeyF1, 'b'}, PassEnd::Finished, {'a', KeyF1, 'b'}},
      {"q", {'a', KeyEsc, 'z', KeyF2}, PassEnd::Escaped, {'q', 'a', 'z', KeyF2}},
      {std::string("q") + static_cast<char>(KeyEsc) + "r",
       {'z'},
       PassEnd::Escaped,
       {'q', 'r', 'z'}},
  };
  for (const Case& c : cases) {
    OpenTable t(Names(20));
    if (!c.stuffed.empty()) t.ui.StuffKey(c.stuffed);
    t.console.TypeAhead(c.typed);
    const query::PassResult result =
        query::RunConditionPass(t.Context(4), PassAction::Count, Smith(t.table));
    EXPECT_EQ(result.end, c.end);
    std::vector<int> after;
    for (int key = t.ui.GetKey(); key != 0; key = t.ui.GetKey()) after.push_back(key);
    EXPECT_EQ(after, c.after);
  }
}

// A header counting records past the file's end: the first missing record gives its read
// error once and the pass ends there, its result over the records read, the header as it
// was. Downward, the pass goes on with the last record the file holds.
TEST(CountDeleteUndelete, RecordsCountedPastTheFilesEndAreSaidOnceAndEndThePass) {
  struct Case {
    int64_t count;
    PassAction action;
    bool withCondition;
    int64_t found;
    std::string flags;
  } cases[] = {
      {1000, PassAction::Count, false, 3, "   "},
      {1000, PassAction::Count, true, 1, "   "},
      {1000, PassAction::Delete, false, 3, "***"},
      {4'000'000'000, PassAction::Count, true, 1, "   "},
      {4'000'000'000, PassAction::Delete, true, 1, "  *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(static_cast<int>(c.action)));
    OpenTable t(Names(3).RecordCount(c.count));
    const query::ConditionList conditions =
        c.withCondition ? Smith(t.table) : query::ConditionList::For(t.table);
    const query::PassResult result = query::RunConditionPass(t.Context(4), c.action, conditions);
    EXPECT_TRUE(result.readFailed);
    EXPECT_EQ(result.matchCount, c.found);
    const std::string bytes = t.FileBytes();
    std::string flags;
    for (size_t n = 0; n < 3; ++n)
      flags += bytes[static_cast<size_t>(t.table.header.headerLength()) + n * 11];
    EXPECT_EQ(flags, c.flags);
    const std::vector<std::string> messages = t.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.starts_with("Read Error"); }),
              1);
    EXPECT_EQ(messages[messages.size() - 2], "Read Error On Record #:  4");
    EXPECT_EQ(messages.back(), "Done ! - Found  " + std::to_string(c.found));
    EXPECT_EQ(bytes.substr(0, 8), t.original.substr(0, 8)) << "the count stays";
  }

  OpenTable t(Names(3).RecordCount(1000));
  for (int block : {1, 4, 100000}) EXPECT_EQ(Visited(t, block, 1000, 1, true), Range(3, 1));
  EXPECT_EQ(t.Messages(), std::vector<std::string>(3, "Read Error On Record #:  1000"));
}

TEST(CountDeleteUndelete, AFailedFlagWriteIsReportedAndEndsThePassWithoutDone) {
  OpenTable t(Names(12));
  // Flags are written one record at a time, so the third write is record 3; records 1 and 2 stay
  // deleted until undone.
  t.OnCall(platform::FileCall::Write, [](int n) { return n == 3 ? EIO : 0; });
  const query::PassResult result =
      query::RunConditionPass(t.Context(4), PassAction::Delete, query::ConditionList::For(t.table));
  EXPECT_EQ(result.end, PassEnd::Failed);
  EXPECT_EQ(t.Flags(), "**" + std::string(10, ' '));
  EXPECT_EQ(t.Messages(), std::vector<std::string>{"Write Error On Record #:  3"});
  t.files.SetFaultHook({});
  EXPECT_EQ(t.undo.UndoLast(t.files, &t.table).result, dbf::UndoJournal::Result::Undone);
  EXPECT_EQ(t.FileBytes(), t.original);
}

TEST(CountDeleteUndelete, RefusedChangeIsSaidOnceAndNothingIsWritten) {
  // Records 3, 6, 9 and 12 match, yet the refusal ends the pass, so the message appears once and
  // no Done follows.
  OpenTable t(Names(12), platform::OpenMode::Read);
  const query::PassResult result =
      query::RunConditionPass(t.Context(4), PassAction::Delete, Smith(t.table));
  EXPECT_EQ(result.end, PassEnd::Failed);
  EXPECT_EQ(t.Messages(), std::vector<std::string>{"Read Only: " + t.table.path});
  EXPECT_EQ(t.FileBytes(), t.original);
  EXPECT_TRUE(t.undo.empty());
}

TEST(CountDeleteUndelete, ChecksTheTableOncePerBlockBeforeItsFirstWrite) {
  // 12 records in blocks of 4, each block with a match: the file measured once when the
  // pass starts, then once by each block's check
  OpenTable t(Names(12));
  int lengths = 0;
  t.OnCall(platform::FileCall::Length, [&](int) {
    ++lengths;
    return 0;
  });
  query::RunConditionPass(t.Context(4), PassAction::Delete, query::ConditionList::For(t.table));
  EXPECT_EQ(t.Flags(), std::string(12, '*'));
  EXPECT_EQ(lengths, 1 + 3);
}

TEST(CountDeleteUndelete, TableWithoutRecordsCountsNone) {
  // An empty table is no error: both passes end with a normal Done, and the delete leaves no undo
  // step.
  OpenTable t(Names(0));
  for (PassAction action : {PassAction::Count, PassAction::Delete}) {
    const query::PassResult result =
        query::RunConditionPass(t.Context(), action, query::ConditionList::For(t.table));
    EXPECT_EQ(result.matchCount, 0);
  }
  EXPECT_EQ(t.Messages(), (std::vector<std::string>{"Done ! - Found  0", "Done ! - Found  0"}));
  EXPECT_EQ(t.FileBytes(), t.original);
  EXPECT_TRUE(t.undo.empty());
}

TEST(CountDeleteUndelete, PassTooLargeToUndoSaysSoAndLeavesABarrier) {
  // 4,800,000 records of 2 bytes: 14 bytes of undo each would pass the 64 MiB budget
  TempDir big;
  TableBuilder layout;
  layout.AddField("C", 'C', 1);
  {
    TableWriter writer(big / "T.DBF", layout);
    std::string block;
    // Each record is a blank flag and a dot; 48 blocks of 100,000 make the 4,800,000.
    for (int i = 0; i < 100'000; ++i) block += " .";
    for (int i = 0; i < 48; ++i) writer.AppendRecords(block);
    writer.Finish();
  }
  {
    platform::Files files;
    std::optional<platform::File> file = files.Open(big / "T.DBF", platform::OpenMode::ReadWrite);
    ASSERT_TRUE(file);
    // records 7 and 4,000,000 hold X
    const int64_t first = layout.headerLength();
    // Record 7 starts 6 x 2 bytes after the header; the extra 1 steps over its flag.
    ASSERT_EQ(file->WriteAt(first + 6 * 2 + 1, "X", 1), 1);
    ASSERT_EQ(file->WriteAt(first + 3'999'999 * 2 + 1, "X", 1), 1);
  }
  // Opened for its kit alone: a table of the same layout with no records, replaced below by the
  // big one.
  OpenTable t(layout);
  dbf::Table table;
  table.path = big / "T.DBF";
  std::optional<platform::File> file = t.files.Open(table.path, platform::OpenMode::ReadWrite);
  ASSERT_TRUE(file);
  ASSERT_EQ(dbf::ReadTableHead(*file, table), dbf::HeadResult::Ok);
  dbf::ComputeLayout(table);
  table.handle = std::move(*file);
  t.table = std::move(table);
  ASSERT_EQ(t.table.header.recordCount(), 4'800'000);
  // 4,800,000 x 14 is 67,200,000, just above the budget of 67,108,864 bytes.
  ASSERT_FALSE(query::FlagsFitUndo(t.table));

  query::ConditionList list = query::ConditionList::For(t.table);
  // The field is one byte wide, so X is equal without padding.
  list.Set(1, "= ", "X");
  // Just two flags change, yet the budget is judged by the table's record count, so no undo step
  // is kept even for them.
  const query::PassResult result = query::RunConditionPass(t.Context(), PassAction::Delete, list);
  EXPECT_EQ(result.matchCount, 2);
  EXPECT_EQ(t.Messages(),
            (std::vector<std::string>{"Too Many Records To Undo", "Done ! - Found  2"}));
  const std::string bytes = ReadFileBytes(big / "T.DBF");
  EXPECT_EQ(bytes[t.table.header.headerLength() + 6 * 2], '*');
  EXPECT_EQ(bytes[t.table.header.headerLength() + 3'999'999 * 2], '*');
  EXPECT_EQ(t.undo.UndoLast(t.files, &t.table).text, "Delete Cannot Be Undone");
  // Changed in memory only: 4,700,000 x 14 is 65,800,000, which fits.
  t.table.header.SetRecordCount(4'700'000);
  EXPECT_TRUE(query::FlagsFitUndo(t.table));
}

}  // namespace
}  // namespace tabulon::testing
