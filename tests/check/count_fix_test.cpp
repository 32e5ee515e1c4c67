#include "check/count_fix.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "check/table_check.h"
#include "platform/files.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::check {
namespace {

// A write that fails, as on a full disk, leaves the table as it was and no saved header
// that would refuse the next try; the next try then succeeds.
TEST(CountFix, AFailedWriteLeavesNoBackupInTheWayOfTheNextTry) {
  testing::TableBuilder items;
  items.AddField("ITEM", 'C', 6);
  for (int i = 1; i <= 3; ++i) items.AddRecord({"A" + std::to_string(i)});
  const std::string original = items.RecordCount(5).EndMarker().Bytes();
  struct Case {
    const char* what;
    bool failBackup;  // else the table's write fails
  };
  for (const Case c :
       {Case{"the backup cannot be written", true}, Case{"the count cannot be written", false}}) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir("countfix");
    dir.Write("T.DBF", original);
    const std::string table = dir / "T.DBF";
    platform::Files files;
    const TableReport report = CheckTable(files, table);
    ASSERT_TRUE(report.countFix);
    files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
      const bool backup = path == table + ".hdr";
      return call == platform::FileCall::Write && backup == c.failBackup ? ENOSPC : 0;
    });
    const FixResult failed = ApplyCountFix(files, table, *report.countFix);
    EXPECT_FALSE(failed.applied);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_FALSE(dir.Exists("T.DBF.hdr"));
    EXPECT_EQ(dir.Read("T.DBF"), original);

    files.SetFaultHook(nullptr);
    const FixResult retried = ApplyCountFix(files, table, *report.countFix);
    EXPECT_TRUE(retried.applied) << retried.error;
    EXPECT_EQ(dir.Read("T.DBF").substr(4, 4), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(dir.Read("T.DBF.hdr"), original.substr(0, static_cast<size_t>(items.headerLength())));
  }
}

}  // namespace
}  // namespace tabulon::check
