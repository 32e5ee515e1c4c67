/*
 * Checks how a record number becomes a file position and how records and fields move between the
 * file and the table's single record buffer. OpenTable writes the builder's bytes to a temporary
 * file, reads the head and then computes the layout; after that ReadRecord fills the buffer that
 * FieldBytes and PutFieldBytes work on. Failures come from files cut short or from a fault hook,
 * and the tests then look at what is left in the buffer as well as at the result. The last test
 * writes through CheckedWriter to a sparse file, to prove that positions are 64 bits wide.
 */
#include "dbf/record_access.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "browser/browse_grid.h"
#include "dbf/checked_writer.h"
#include "dbf/format.h"
#include "platform/headless.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

namespace tabulon::dbf {
namespace {

using testing::TableBuilder;
using testing::TempDir;

// A loaded table open for reading and writing, as the browser holds it.
struct OpenTable {
  // ComputeLayout follows ReadTableHead because the field offsets are worked out from the
  // descriptors the head brings in. Tests that use FieldBytes depend on both.
  explicit OpenTable(const std::string& bytes) {
    dir.Write("T.DBF", bytes);
    path = dir / "T.DBF";
    table.path = path;
    table.handle = *files.Open(path, platform::OpenMode::ReadWrite);
    EXPECT_EQ(ReadTableHead(table.handle, table), HeadResult::Ok);
    ComputeLayout(table);
  }
  std::string Bytes() const { return testing::ReadFileBytes(path); }
  // Makes one kind of file call fail with the given errno, while 0 lets the other kinds through.
  // The hook captures by value because it is called after this function has returned.
  void FailCall(platform::FileCall failing, int error = EIO) {
    files.SetFaultHook([failing, error](platform::FileCall call, const std::string&) {
      return call == failing ? error : 0;
    });
  }

  // Members are destroyed in reverse order, so the table with its handle goes before files, and
  // the directory goes last.
  TempDir dir;
  platform::Files files;
  std::string path;
  Table table;
};

// Each record is 1 + 6 + 3 = 10 bytes, with no marker after the last. The second is marked
// deleted. The builder fills values with blanks on the right, numbers too, so QTY 22 is stored as
// "22 ".
TableBuilder ThreeRecords() {
  TableBuilder b;
  b.AddField("NAME", 'C', 6).AddField("QTY", 'N', 3);
  b.AddRecord({"ANNA", "1"}).AddRecord({"BERT", "22"}, true).AddRecord({"CARL", "333"});
  return b;
}

TEST(RecordPosition, HeaderLengthPlusWholeRecords) {
  struct Case {
    int headerLength, recordLength;
    int64_t recordNumber, position;
  };
  // Record 3 with a 65-byte header and 10-byte records starts at 65 + 2 * 10 = 85. The LL suffixes
  // matter: 2147483646 * 32767 would overflow an int.
  const Case cases[] = {
      {65, 10, 1, 65},
      {65, 10, 3, 85},
      {65, 10, 4, 95},  // the end of the data of 3 records
      {161, 20, 1, 161},
      {161, 20, 3, 201},
      {97, 4000, 70000, 97 + 69999LL * 4000},
      {32767, 32767, 2147483647, 32767 + 2147483646LL * 32767},
  };
  for (const Case& c : cases) {
    Table table;
    // Both lengths are stored low byte first: 4000 is 0x0FA0, so byte 10 gets 0xA0 and byte 11
    // gets 0x0F. No file is needed, as the position comes from the header alone.
    table.header.bytes[8] = static_cast<uint8_t>(c.headerLength & 0xFF);
    table.header.bytes[9] = static_cast<uint8_t>(c.headerLength >> 8);
    table.header.bytes[10] = static_cast<uint8_t>(c.recordLength & 0xFF);
    table.header.bytes[11] = static_cast<uint8_t>(c.recordLength >> 8);
    EXPECT_EQ(RecordPosition(table, c.recordNumber), c.position)
        << c.headerLength << " " << c.recordLength << " " << c.recordNumber;
  }
}

TEST(ReadRecord, ReadsTheWholeRecordAtItsPosition) {
  OpenTable t(ThreeRecords().Bytes());
  ASSERT_EQ(ReadRecord(t.table, 2), 0);
  EXPECT_EQ(t.table.record, "*BERT  22 ");
  EXPECT_EQ(FieldBytes(t.table, 1), "BERT  ");
  EXPECT_EQ(FieldBytes(t.table, 2), "22 ");
  ASSERT_EQ(ReadRecord(t.table, 3), 0);
  EXPECT_EQ(t.table.record, " CARL  333");
}

TEST(ReadRecord, ShortReadKeepsTheBytesNotRead) {
  std::string bytes = ThreeRecords().Bytes();
  OpenTable t(bytes.substr(0, bytes.size() - 4));  // record 3 lost its last 4 bytes
  t.table.record = "0123456789";
  EXPECT_EQ(ReadRecord(t.table, 3), -1);
  // Six of the ten bytes arrive, " CARL ", and the last four keep the old "6789". A caller that
  // gets -1 may therefore hold a mixture of two records.
  EXPECT_EQ(t.table.record, " CARL 6789");

  t.table.record = "0123456789";
  EXPECT_EQ(ReadRecord(t.table, 4), -1);  // past the last record
  EXPECT_EQ(t.table.record, "0123456789");
  // Record numbers start at 1. Zero is refused with an errno, which keeps it apart from the -1 of
  // a short read.
  EXPECT_EQ(ReadRecord(t.table, 0), EINVAL);
  EXPECT_EQ(t.table.record, "0123456789");
}

TEST(ReadRecord, FailedReadReportsTheErrnoAndKeepsTheBuffer) {
  OpenTable t(ThreeRecords().Bytes());
  t.table.record = "0123456789";
  // Set after the table is loaded, because loading reads the head from the same files object and
  // would fail too.
  t.FailCall(platform::FileCall::Read);
  EXPECT_EQ(ReadRecord(t.table, 1), EIO);
  EXPECT_EQ(t.table.record, "0123456789");
}

TEST(ReadRecord, ReportedReadShowsTheErrorForTwoSeconds) {
  OpenTable t(ThreeRecords().Bytes());
  platform::HeadlessConsole console;
  platform::FakeClock clock;
  ui::Ui ui(console, clock);
  // Shared by all the calls below, since whether a failure is new or repeated depends on the call
  // before. It starts at 0, which is no record's number.
  int64_t unread = 0;
  ASSERT_EQ(browser::ReadRecordReported(ui, t.table, 3, unread), 0);
  EXPECT_TRUE(clock.shown().empty());
  EXPECT_EQ(browser::ReadRecordReported(ui, t.table, 5, unread), -1);
  ASSERT_EQ(clock.shown().size(), 1u);
  EXPECT_EQ(clock.shown()[0].text, "Read Error On Record #:  5");
  EXPECT_EQ(clock.shown()[0].ticks, 2 * 18);
  // The failed read of record 5 left record 3 in the buffer.
  EXPECT_EQ(t.table.record, " CARL  333");
  // the same record failing again beeps and says so on row 25, without holding the screen
  EXPECT_EQ(browser::ReadRecordReported(ui, t.table, 5, unread), -1);
  EXPECT_EQ(clock.shown().size(), 1u);
  // The count covers both failures, so the first, which held the screen, did not beep.
  EXPECT_EQ(console.beeps(), 1);
  EXPECT_EQ(console.grid().RowText(25).substr(0, 26), "Read Error On Record #:  5");
  // another record's failure is shown again
  EXPECT_EQ(browser::ReadRecordReported(ui, t.table, 6, unread), -1);
  EXPECT_EQ(clock.shown().size(), 2u);
}

TEST(ReadRecord, ErrorTextsCarryTheNumberWithALeadingBlank) {
  EXPECT_EQ(ReadErrorText(5), "Read Error On Record #:  5");
  EXPECT_EQ(WriteErrorText(120), "Write Error On Record #:  120");
  // The blank before 5 stands where a minus sign would, so -1 has one blank less in front of it.
  EXPECT_EQ(ReadErrorText(-1), "Read Error On Record #: -1");
}

TEST(FieldBytes, StayInsideTheRecordBuffer) {
  // descriptors add up to 15 bytes, the header says records are 8 long
  OpenTable t(TableBuilder()
                  .AddField("A", 'C', 5)
                  .AddField("B", 'C', 10)
                  .AddField("C", 'C', 3)
                  .RecordLength(8)
                  .AddRawRecord("*abcdefg")
                  .Bytes());
  ASSERT_EQ(ReadRecord(t.table, 1), 0);
  EXPECT_EQ(FieldBytes(t.table, 1), "abcde");
  EXPECT_EQ(FieldBytes(t.table, 1, 2), "ab");
  // A takes bytes 1 to 5 of the buffer, so B starts at 6 and only two of its ten bytes are inside.
  // C would start at 16, wholly outside, and field 4 does not exist; both give an empty result.
  EXPECT_EQ(FieldBytes(t.table, 2), "fg");
  EXPECT_EQ(FieldBytes(t.table, 3), "");
  EXPECT_EQ(FieldBytes(t.table, 4), "");
  EXPECT_EQ(FieldBytes(t.table, 1, -1), "");
  // The result is the number of bytes stored, which may be fewer than were given. A value shorter
  // than its field is not padded: "12" in A leaves "cde" behind it.
  EXPECT_EQ(PutFieldBytes(t.table, 2, "XYZXYZ"), 2);
  EXPECT_EQ(PutFieldBytes(t.table, 3, "Q"), 0);
  EXPECT_EQ(PutFieldBytes(t.table, 1, "12"), 2);
  EXPECT_EQ(t.table.record, "*12cdeXY");
}

TEST(FieldBytes, OffsetsBeyondSixteenBitsShowNothing) {
  TableBuilder b;
  b.AddField("A", 'C', 40000).AddField("B", 'C', 40000).AddField("C", 'C', 1).RecordLength(100);
  OpenTable t(b.Bytes());
  // The sum is 40000 + 40000 + 1, without the delete mark. Offsets count from 1 with the mark
  // first, so A is at 2 and B at 40002. C would be at 80002, which 16 bits cannot hold, so it gets
  // 0xFFFF, an offset outside the buffer.
  EXPECT_EQ(ComputeLayout(t.table), 80001);
  EXPECT_EQ(t.table.field(2).recordOffset(), 40002);
  EXPECT_EQ(t.table.field(3).recordOffset(), 0xFFFF);
  // The 100-byte record less its delete mark.
  EXPECT_EQ(FieldBytes(t.table, 1).size(), 99u);
  EXPECT_EQ(FieldBytes(t.table, 3), "");
}

// Past 2 GiB and past 4 GiB a 32-bit position would wrap onto an earlier record.
TEST(RecordAccess, PositionsBeyondFourGibibytesOnASparseFile) {
  // 150000 records of 30000 bytes make 4.5 billion bytes, more than the 4294967296 that 32 bits
  // can count.
  const int64_t count = 150000;
  TableBuilder b;
  b.AddField("TEXT", 'C', 29999).RecordCount(count);
  OpenTable t(b.Bytes());
  ASSERT_EQ(t.table.header.recordLength(), 30000);
  const int64_t end = RecordPosition(t.table, count + 1);
  ASSERT_GT(end, int64_t{1} << 32);
  // Lengthens the file to its full size without writing data; the gap reads as zeros, which the
  // probe below relies on.
  ASSERT_EQ(t.table.handle.Truncate(end), 0);

  CheckedWriter writer(t.table);
  ASSERT_EQ(writer.Check(count), ChangeCheck::Allowed);
  // Record 80000 starts past 2 GiB but before 4 GiB, record 150000 past both, and record 1 near
  // the start of the file.
  for (int64_t n : {count, int64_t{80000}, int64_t{1}}) {
    BlankRecord(t.table);
    // The number goes in from index 1, so the delete mark at index 0 stays blank.
    t.table.record.replace(1, std::to_string(n).size(), std::to_string(n));
    ASSERT_EQ(writer.Write(n, 1, t.table.record), ChangeCheck::Allowed) << n;
  }
  // Position 1 is the first byte of the record, so this sets the delete mark and leaves the number
  // behind it.
  ASSERT_EQ(writer.Write(count, 1, "*"), ChangeCheck::Allowed);
  EXPECT_EQ(t.table.handle.Length(), end);

  char probe[7] = {};
  ASSERT_EQ(t.table.handle.ReadAt(RecordPosition(t.table, count), probe, 7), 7);
  EXPECT_EQ(std::string(probe, 7), "*150000");
  // where record 150000 would land with 32-bit arithmetic: still a hole of zeros
  const int64_t wrapped = RecordPosition(t.table, count) & 0xFFFFFFFF;
  ASSERT_EQ(t.table.handle.ReadAt(wrapped, probe, 7), 7);
  EXPECT_EQ(std::string(probe, 7), std::string(7, '\0'));

  for (int64_t n : {int64_t{80000}, count}) {
    // Filled with a character that is in none of the records, so the checks below can pass only on
    // bytes read from the file.
    t.table.record.assign(30000, '?');
    ASSERT_EQ(ReadRecord(t.table, n), 0) << n;
    const std::string expected = (n == count ? "*" : " ") + std::to_string(n);
    EXPECT_EQ(t.table.record.substr(0, expected.size()), expected) << n;
    EXPECT_EQ(t.table.record.back(), ' ') << n;
  }
}

}  // namespace
}  // namespace tabulon::dbf
