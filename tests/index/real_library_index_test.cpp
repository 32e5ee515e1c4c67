// Index files written by a real NTX and NDX writer (the platform's xbase library) over a
// table written by python3-dbf: the headers as another program lays them out.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbf/format.h"
#include "index/index_header.h"
#include "platform/headless.h"
#include "structure/index_screen.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tabulon::index {
namespace {

constexpr const char* Python = "/usr/bin/python3";

// Exit status 3 is kept for a missing dbf module, so the test can skip for that and still fail on
// other errors; an uncaught Python exception exits with 1.
constexpr const char* MakeTable = R"(import sys
try:
    import dbf
except ImportError:
    sys.exit(3)
table = dbf.Table(sys.argv[1], 'ORDNO C(6); CUSTNO C(6); NAME C(20)', dbf_type='db3')
table.open(dbf.READ_WRITE)
table.append(('000001', 'C00001', 'Smith'))
table.close()
)";

// Needs the index writer found at configure time, Python and its dbf module, and skips when one of
// them is absent. Once they are there, a failing child process is a test failure.
TEST(RealLibraryIndexes, HeadersReadAndMatchedToTheirTable) {
#ifndef TABULON_NTX_NDX_FIXTURE
  GTEST_SKIP() << "the xbase64 library was not found at configure time";
#else
  if (!std::filesystem::exists(Python)) GTEST_SKIP() << Python << " is missing";
  testing::TempDir dir;
  dir.Write("make_table.py", MakeTable);
  const testing::ChildRun made =
      testing::RunChild({Python, dir / "make_table.py", dir / "ORDERS.DBF"});
  if (made.status == 3) GTEST_SKIP() << "python3-dbf is missing";
  ASSERT_EQ(made.status, 0) << "python3-dbf could not write the table\n" << Describe(made);
  // After the table come pairs of an index file and its key expression. Together the four keys use
  // all three fields, which the last loop relies on.
  const testing::ChildRun indexed =
      testing::RunChild({TABULON_NTX_NDX_FIXTURE, dir / "ORDERS.DBF", dir / "ORDERS.NTX", "ORDNO",
                         dir / "ORDERS2.NDX", "CUSTNO+ORDNO", dir / "ORDERS3.NTX", "UPPER(NAME)",
                         dir / "ORDERS4.NDX", "UPPER(NAME)"});
  ASSERT_EQ(indexed.status, 0) << Describe(indexed);

  platform::HeadlessConsole console;
  platform::FakeClock clock;
  platform::Files files;
  platform::RecordingProcesses processes;
  ui::Ui ui(console, clock);

  // The NTX writer keeps the expression in lower case; the NDX writer as given.
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {{"ORDERS.NTX", "ordno"},
               {"ORDERS2.NDX", "CUSTNO+ORDNO"},
               {"ORDERS3.NTX", "upper(name)"},
               {"ORDERS4.NDX", "UPPER(NAME)"}};
  for (const Case& c : cases) {
    EXPECT_EQ(structure::ReadIndexHeader(ui, files, dir / c.name, false), c.key) << c.name;
  }
  // Reading the four headers must not have put up any timed message.
  EXPECT_TRUE(clock.Texts().empty());

  // The kind comes from the file's name, so the extension decides how the bytes are parsed.
  auto Display = [&](const char* name) {
    std::string bytes = testing::ReadFileBytes(dir / name);
    return ParseIndexHeader(KindOf(name), std::vector<uint8_t>(bytes.begin(), bytes.end())).display;
  };
  // ORDNO is six wide, and an NTX item adds two 4-byte pointers to the key: 6 + 8 = 14.
  EXPECT_EQ(Display("ORDERS.NTX"),
            "Key Length = 6,Updates = 1,Item Size = 14,Root Page: 1024,Free List: 0,Not Unique,"
            "Key: ordno");
  // CUSTNO and ORDNO are six wide each, hence 12.
  EXPECT_EQ(Display("ORDERS2.NDX"),
            "Key Length: 12,# Pages: 2,Root Page: 1,Max Keys/Page: 24,Not Unique,Character,"
            "Key: CUSTNO+ORDNO");

  struct {
    std::string dbfPath;
    dbf::Table table;
  } session;
  // The trailing slash is needed because file names are appended to this path directly.
  session.dbfPath = dir.path() + "/";
  auto table = files.Open(session.dbfPath + "ORDERS.DBF", platform::OpenMode::Read);
  ASSERT_TRUE(table);
  ASSERT_EQ(dbf::ReadTableHead(*table, session.table), dbf::HeadResult::Ok);
  dbf::ComputeLayout(session.table);
  const int n = session.table.fieldCount();
  ASSERT_EQ(n, 3);
  // One line for each field, the title, then ten places for index names. With three fields that is
  // 14 entries: the title at 3 and the names from 4 on.
  std::vector<std::string> list(static_cast<size_t>(n + 11));
  list[static_cast<size_t>(n)] = "Matching Index:";
  const std::string tableName = "ORDERS.DBF";
  structure::FindMatchingIndexes({.ui = ui,
                                  .files = files,
                                  .table = session.table,
                                  .directory = session.dbfPath,
                                  .tableName = tableName},
                                 list, n, true);
  // Entries 4 to 7, one for each index file. The keys the NTX writer put in lower case, ordno and
  // upper(name), have to match the capital field names as well.
  EXPECT_EQ(
      std::vector<std::string>(list.begin() + n + 1, list.begin() + n + 5),
      (std::vector<std::string>{">ORDERS.NTX", ">ORDERS2.NDX", ">ORDERS3.NTX", ">ORDERS4.NDX"}));
  // Fields count from 1. ORDNO is marked through two of the indexes, CUSTNO through ORDERS2.NDX
  // alone, and NAME through the two UPPER(NAME) keys.
  for (int i = 1; i <= n; ++i) {
    EXPECT_TRUE(session.table.field(i).keyField()) << dbf::FieldName(session.table, i);
  }
#endif
}

}  // namespace
}  // namespace tabulon::index
