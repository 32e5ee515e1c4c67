// The one writer of tables: in-place writes with their checks and undo step, the end of
// a table re-read, compared and ended (count, marker, cut), and the garbage tail.
#include "dbf/checked_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "dbf/format.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::dbf {
namespace {

using testing::TableBuilder;
using testing::TempDir;

// NAME C 6, QTY N 3: ANNA 1, *BERT 22, CARL 333; records of 10 bytes from offset 97.
TableBuilder ThreeRecords() {
  TableBuilder b;
  b.AddField("NAME", 'C', 6).AddField("QTY", 'N', 3);
  b.AddRecord({"ANNA", "1"}).AddRecord({"BERT", "22"}, true).AddRecord({"CARL", "333"});
  return b;
}

struct Open {
  explicit Open(const std::string& bytes, platform::OpenMode mode = platform::OpenMode::ReadWrite) {
    dir.Write("T.DBF", bytes);
    table.path = dir / "T.DBF";
    table.handle = *files.Open(table.path, mode);
    EXPECT_EQ(ReadTableHead(table.handle, table), HeadResult::Ok);
  }
  std::string Bytes() const { return dir.Read("T.DBF"); }
  // What another program does to the file meanwhile, through a handle of its own.
  void Other(const std::function<void(platform::File&)>& change) {
    std::optional<platform::File> other = files.Open(table.path, platform::OpenMode::ReadWrite);
    ASSERT_TRUE(other);
    change(*other);
  }
  void FailCall(platform::FileCall failing, int error = EIO) {
    files.SetFaultHook([failing, error](platform::FileCall call, const std::string&) {
      return call == failing ? error : 0;
    });
  }
  TempDir dir;
  platform::Files files;
  Table table;
};

std::string Le32(uint32_t n) {
  return {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF),
          static_cast<char>(n >> 16 & 0xFF), static_cast<char>(n >> 24)};
}

TEST(CheckedWriter, InPlaceWritesOnlyTheirBytesAndKeepThemAsOneUndoStep) {
  Open t(ThreeRecords().Bytes());
  const std::string before = t.Bytes();
  CheckedWriter writer(t.table, "Record #:  2, NAME");
  ASSERT_EQ(writer.Check(3), ChangeCheck::Allowed);
  ASSERT_EQ(writer.Write(2, 2, "DORA"), ChangeCheck::Allowed);
  // the flags of records 1 and 2 in one write, the bytes between as the caller read them
  ASSERT_EQ(writer.Write(1, 1, std::string("*ANNA  1   "), std::string_view(" ANNA  1  *")),
            ChangeCheck::Allowed);
  std::string expected = before;
  expected.replace(97, 15, "*ANNA  1   DORA");
  EXPECT_EQ(t.Bytes(), expected);
  EXPECT_EQ(writer.writes(), 2);

  std::optional<UndoStep> step = writer.TakeUndoStep();
  ASSERT_TRUE(step);
  EXPECT_EQ(step->regionCount(), 2u);
  EXPECT_EQ(step->what(), "Record #:  2, NAME");
  UndoJournal journal;
  journal.Record(std::move(*step));
  EXPECT_EQ(journal.UndoLast(t.files, &t.table).result, UndoJournal::Result::Undone);
  EXPECT_EQ(t.Bytes(), before);
}

TEST(CheckedWriter, WritesNothingWhereTheChecksFail) {
  struct Case {
    const char* what;
    std::function<void(Open&)> arrange;
    int64_t lastRecord;
    ChangeCheck expected;
  };
  const Case cases[] = {
      {"a record past the file", [](Open&) {}, 4, ChangeCheck::NotInFile},
      {"a record number below 1", [](Open&) {}, 0, ChangeCheck::NotInFile},
      {"a table cut by another program",
       [](Open& t) { t.Other([](platform::File& f) { f.Truncate(97 + 25); }); }, 3,
       ChangeCheck::NotInFile},
      {"a replaced table",
       [](Open& t) {
         t.dir.Write("OTHER.DBF", "x");
         std::filesystem::rename(t.dir / "OTHER.DBF", t.table.path);
       },
       1, ChangeCheck::NotTheTable},
  };
  for (const Case& c : cases) {
    Open t(ThreeRecords().Bytes());
    c.arrange(t);
    const std::string before = t.Bytes();
    CheckedWriter writer(t.table, "x");
    EXPECT_EQ(writer.Check(c.lastRecord), c.expected) << c.what;
    EXPECT_EQ(writer.Write(1, 1, "*"), ChangeCheck::NotInFile) << c.what;
    EXPECT_EQ(t.Bytes(), before) << c.what;
    EXPECT_FALSE(writer.TakeUndoStep()) << c.what;
  }
  Open readOnly(ThreeRecords().Bytes(), platform::OpenMode::Read);
  CheckedWriter refused(readOnly.table);
  EXPECT_EQ(refused.Check(1), ChangeCheck::ReadOnly);
  EXPECT_EQ(refused.Begin(CheckedWriter::Locking::Whole), ChangeCheck::ReadOnly);

  // a checked write beyond the records checked, and a write the file refuses
  Open t(ThreeRecords().Bytes());
  const std::string before = t.Bytes();
  CheckedWriter writer(t.table, "x");
  ASSERT_EQ(writer.Check(2), ChangeCheck::Allowed);
  EXPECT_EQ(writer.Write(2, 10, "12"), ChangeCheck::NotInFile);
  t.FailCall(platform::FileCall::Write, ENOSPC);
  EXPECT_EQ(writer.Write(1, 1, "*"), ChangeCheck::Failed);
  EXPECT_EQ(writer.WriteCount(7), ChangeCheck::Failed);
  EXPECT_EQ(t.table.header.recordCount(), 3);
  EXPECT_EQ(t.Bytes(), before);
  EXPECT_FALSE(writer.TakeUndoStep());
}

TEST(CheckedWriter, FinishWritesTheCountThenTheMarkerThenCutsAndLeavesTheDate) {
  for (int32_t keep : {3, 1, 0}) {
    Open t(ThreeRecords().Date(94, 3, 5).EndMarker().Bytes());
    const std::string before = t.Bytes();
    CheckedWriter writer(t.table);
    ASSERT_EQ(writer.Begin(CheckedWriter::Locking::Whole), ChangeCheck::Allowed);
    ASSERT_EQ(writer.Finish(keep), ChangeCheck::Allowed) << keep;
    const std::string expected = before.substr(0, 4) + Le32(static_cast<uint32_t>(keep)) +
                                 before.substr(8, static_cast<size_t>(97 - 8 + 10 * keep)) + '\x1A';
    EXPECT_EQ(t.Bytes(), expected) << keep;
    EXPECT_EQ(t.table.header.recordCount(), keep);
  }

  // a count that cannot be written leaves the file as it was; a cut that fails is said
  Open t(ThreeRecords().EndMarker().Bytes());
  const std::string before = t.Bytes();
  CheckedWriter writer(t.table);
  ASSERT_EQ(writer.Begin(CheckedWriter::Locking::None), ChangeCheck::Allowed);
  t.FailCall(platform::FileCall::Write);
  EXPECT_EQ(writer.Finish(1), ChangeCheck::Failed);
  EXPECT_EQ(t.table.header.recordCount(), 3);
  EXPECT_EQ(t.Bytes(), before);
  t.FailCall(platform::FileCall::Truncate, EPERM);
  EXPECT_EQ(writer.Finish(1), ChangeCheck::Failed);
  EXPECT_EQ(t.Bytes().substr(4, 4), Le32(1));
  EXPECT_EQ(t.Bytes().size(), before.size());
}

// Another program's append and cut between Begin and the checks: seen, and settled so
// that the header counts exactly the whole records the file holds.
TEST(CheckedWriter, SeesWhatAnotherProgramDidSinceBeginAndSettlesTheCount) {
  Open t(ThreeRecords().EndMarker().Bytes());
  // another program appended a record it has not counted yet
  t.Other([](platform::File& f) { f.WriteAt(97 + 30, " DORA  4  \x1A", 11); });
  CheckedWriter writer(t.table);
  ASSERT_EQ(writer.Begin(CheckedWriter::Locking::Whole), ChangeCheck::Allowed);
  EXPECT_EQ(writer.end(), (TableEnd{3, 97 + 40 + 1}));
  EXPECT_EQ(writer.held(), 4);
  EXPECT_EQ(writer.Compare(), EndChange::Same);

  // then counts it and appends one more
  t.Other([](platform::File& f) {
    f.WriteAt(4, Le32(4).data(), 4);
    f.WriteAt(97 + 40, " EMIL  5  \x1A", 11);
  });
  TableEnd now;
  EXPECT_EQ(writer.Compare(&now), EndChange::Grew);
  EXPECT_EQ(writer.Verify(), ChangeCheck::Changed);
  ASSERT_EQ(writer.Accept(now), ChangeCheck::Allowed);
  EXPECT_EQ(writer.held(), 5);
  EXPECT_EQ(writer.Verify(), ChangeCheck::Allowed);

  // a cut in the middle of a record: changed; settled to the whole records left
  t.Other([](platform::File& f) { f.Truncate(97 + 25); });
  EXPECT_EQ(writer.Compare(), EndChange::Changed);
  EXPECT_EQ(writer.Check(1), ChangeCheck::Changed);
  ASSERT_EQ(writer.Settle(), ChangeCheck::Allowed);
  EXPECT_EQ(t.Bytes().substr(4, 4), Le32(2));
  EXPECT_EQ(t.table.header.recordCount(), 2);

  // other lengths: the positions no longer hold
  t.Other([](platform::File& f) { f.WriteAt(10, "\x0B\x00", 2); });
  CheckedWriter again(t.table);
  EXPECT_EQ(again.Begin(CheckedWriter::Locking::None), ChangeCheck::Changed);
}

TEST(CheckedWriter, AppendsABlankRecordAfterTheRecordsTheFileHolds) {
  struct Case {
    const char* what;
    std::string tail;  // what follows the 3 counted records
    int32_t count;     // in the header
    ChangeCheck expected;
    std::string after;  // what follows the 3 counted records afterwards
    uint32_t newCount;
  };
  const std::string blank(10, ' ');
  const std::string dora = " DORA  4  ";
  const std::string garbage = std::string("\x1A") + std::string(9, '\0');
  const Case cases[] = {
      {"over the marker", "\x1A", 3, ChangeCheck::Allowed, blank + "\x1A", 4},
      {"no marker", "", 3, ChangeCheck::Allowed, blank + "\x1A", 4},
      {"an uncounted record kept", dora + "\x1A", 3, ChangeCheck::Allowed, dora + blank + "\x1A",
       5},
      {"a garbage tail written over and cut", garbage + garbage + "\x1A", 3, ChangeCheck::Allowed,
       blank + "\x1A", 4},
      {"records under a count of 0", "\x1A", 0, ChangeCheck::DataFollowsHeader, "\x1A", 0},
      {"fewer records than counted", "", 5, ChangeCheck::NotInFile, "", 5},
  };
  for (const Case& c : cases) {
    const std::string head = ThreeRecords().RecordCount(c.count).Bytes();
    Open t(head + c.tail);
    int64_t appended = 0;
    EXPECT_EQ(AppendBlankRecord(t.table, &appended), c.expected) << c.what;
    std::string expected = head + c.after;
    expected.replace(4, 4, Le32(c.newCount));
    EXPECT_EQ(t.Bytes(), expected) << c.what;
  }

  // a count that cannot be written: the record goes again, the marker comes back
  Open t(ThreeRecords().EndMarker().Bytes());
  const std::string before = t.Bytes();
  int writes = 0;
  t.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
    return call == platform::FileCall::Write && ++writes == 2 ? EIO : 0;
  });
  EXPECT_EQ(AppendBlankRecord(t.table), ChangeCheck::Failed);
  EXPECT_EQ(t.Bytes(), before);
  EXPECT_EQ(t.table.header.recordCount(), 3);
}

TEST(GarbageTail, WholeRecordsOfZerosAndMarkersBeyondTheCount) {
  struct Case {
    const char* what;
    std::string tail;              // after 3 counted records of 10 bytes from offset 97
    int64_t offset, length, held;  // offset -1: no tail
  };
  const std::string zeros(10, '\0');
  const Case cases[] = {
      {"nothing", "", -1, 0, 3},
      {"a marker", "\x1A", -1, 0, 3},
      {"a part of a record", std::string(9, '\0'), -1, 0, 3},
      {"an eradicate's leftover", "\x1A" + std::string(9, '\0') + "\x1A", 127, 11, 3},
      {"two zero records", zeros + zeros, 127, 20, 3},
      {"a record, then zeros", " DORA  4  " + zeros + "\x1A", 137, 11, 4},
      {"zeros, then a record", zeros + " DORA  4  ", -1, 0, 5},
      {"zeros, then other bytes", zeros + "xy", -1, 0, 3},
  };
  for (const Case& c : cases) {
    Open t(ThreeRecords().Bytes() + c.tail);
    const int64_t size = t.table.handle.Length();
    const std::optional<GarbageTail> tail = FindGarbageTail(t.table.handle, 97, 10, 3, size);
    if (c.offset < 0) {
      EXPECT_FALSE(tail) << c.what;
    } else {
      ASSERT_TRUE(tail) << c.what;
      EXPECT_EQ(tail->offset, c.offset) << c.what;
      EXPECT_EQ(tail->length, c.length) << c.what;
    }
    EXPECT_EQ(RecordsHeld(t.table.handle, t.table.header, size), c.held) << c.what;
  }
  // records within the count are records, whatever they hold
  Open counted(ThreeRecords().Bytes() + std::string(20, '\0'));
  EXPECT_FALSE(FindGarbageTail(counted.table.handle, 97, 10, 5, 97 + 50));
}

}  // namespace
}  // namespace tabulon::dbf
