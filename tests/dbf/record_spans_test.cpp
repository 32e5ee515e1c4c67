// The whole-table check and the byte runs the record functions move records with.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "dbf/format.h"
#include "dbf/record_access.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::dbf {
namespace {

using testing::TableBuilder;
using testing::TempDir;

struct Open {
  // Two records of 5 bytes and the end marker. The layout is not computed, because these tests use
  // the header, path and handle but no field offsets.
  explicit Open(platform::OpenMode mode = platform::OpenMode::ReadWrite) {
    TableBuilder b;
    b.AddField("NAME", 'C', 4).AddRecord({"ANNA"}).AddRecord({"BERT"}).EndMarker();
    dir.Write("T.DBF", b.Bytes());
    table.path = dir / "T.DBF";
    table.handle = *files.Open(table.path, mode);
    EXPECT_EQ(ReadTableHead(table.handle, table), HeadResult::Ok);
  }
  TempDir dir;
  platform::Files files;
  Table table;
};

TEST(CheckTableChange, WritableOpenFileAtItsPathOnly) {
  Open writable;
  EXPECT_EQ(CheckTableChange(writable.table), ChangeCheck::Allowed);
  Open readOnly(platform::OpenMode::Read);
  EXPECT_EQ(CheckTableChange(readOnly.table), ChangeCheck::ReadOnly);
  Open replaced;
  replaced.dir.Write("OTHER.DBF", "x");
  // The handle still refers to the first file, while the path now names another. A change through
  // the handle would no longer reach the table at that path.
  std::filesystem::rename(replaced.dir / "OTHER.DBF", replaced.table.path);
  EXPECT_EQ(CheckTableChange(replaced.table), ChangeCheck::NotTheTable);
  // unlike CheckChange, no record has to be in the file
  Open counted;
  // Only the header in memory is changed. The file still ends after record 2, so record 50 has no
  // bytes in it.
  counted.table.header.SetRecordCount(50);
  EXPECT_EQ(CheckTableChange(counted.table), ChangeCheck::Allowed);
  EXPECT_EQ(CheckChange(counted.table, 50), ChangeCheck::NotInFile);
}

TEST(RecordSpans, ShortAtTheEndOfTheFileAndErrorsAsMinusTheirErrno) {
  Open t;
  // Record 2 is 5 bytes and the marker 1, so a request for 16 gets 6.
  const int64_t second = RecordPosition(t.table, 2);
  char bytes[16] = {};
  // record 2 and the marker, then the end of the file
  EXPECT_EQ(ReadSpan(t.table, second, bytes, 16), 6);
  EXPECT_EQ(std::string(bytes, 6), " BERT\x1A");
  t.files.SetFaultHook([](platform::FileCall call, const std::string&) {
    return call == platform::FileCall::Read ? EIO : 0;
  });
  // A negative result cannot be confused with a byte count. ReadRecord differs: it gives the errno
  // as a positive number.
  EXPECT_EQ(ReadSpan(t.table, second, bytes, 1), -EIO);
}

}  // namespace
}  // namespace tabulon::dbf
