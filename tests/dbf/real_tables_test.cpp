// Tables written by real database software and by other programs' table writers.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "dbf/format.h"
#include "dbf/record_access.h"
#include "support/child_expectations.h"
#include "support/real_world.h"
#include "support/temp_dir.h"

namespace tabulon::dbf {
namespace {

using testing::ExitedWithZero;
using testing::RunChild;
using testing::TempDir;

// Table names are appended to this directly, so the joined paths hold only if it ends in a slash.
const std::string FixtureDir = testing::RealWorldDir();

// One field line of a summary, in the form the loaded descriptor is compared with. Lengths are
// ints because a character field may be longer than 255 bytes, as the 300-byte one below is.
struct ExpectedField {
  std::string name;
  char type;
  int length, decimals;
};

struct Expected {
  int64_t records = 0;
  std::vector<ExpectedField> fields;
};

// A *_summary.txt: "Records: N", then one line per field after the dashes:
// name, type, length, decimals.
Expected ReadSummary(const std::string& path) {
  // Works through the text in one pass. The record count is taken wherever its line stands, but
  // field lines count only once the dashes have been seen, so column titles above them are never
  // taken for a field.
  std::istringstream in(testing::ReadFileBytes(path));
  Expected expected;
  std::string line;
  bool inFields = false;
  while (std::getline(in, line)) {
    // rfind with position 0 tests only the start of the line. For "Records: 67" the rest is " 67",
    // and stoi skips the blank; a rest without a number would throw and fail the test.
    if (line.rfind("Records:", 0) == 0) expected.records = std::stoi(line.substr(8));
    if (line.rfind("---", 0) == 0) {
      inFields = true;
      continue;
    }
    // A line that does not give all four items, such as a blank one at the end, fails the
    // extraction and adds no field.
    std::istringstream words(line);
    ExpectedField field;
    std::string type;
    if (inFields && words >> field.name >> type >> field.length >> field.decimals) {
      field.type = type[0];
      expected.fields.push_back(field);
    }
  }
  return expected;
}

// The table loaded as the Structure screen loads it, with both checks.
struct Loaded {
  // The steps build on each other: the head is read through the handle, and the layout needs the
  // descriptors from the head. EXPECT is used because the fatal ASSERT macros return from their
  // function and cannot stand in a constructor. Each early return leaves the later results at
  // their starting values, so callers test result first.
  explicit Loaded(const std::string& path) {
    auto opened = files.Open(path, platform::OpenMode::Read);
    EXPECT_TRUE(opened.has_value()) << path;
    if (!opened) return;
    // Set before the head is read, because RefusalText later names the table from what is stored
    // here even when the head is refused.
    table.path = path;
    table.handle = std::move(*opened);
    result = ReadTableHead(table.handle, table);
    if (result != HeadResult::Ok) return;
    lengthAgrees = CheckRecordLength(table, ComputeLayout(table));
    sizeMessages = CheckFileSize(table.handle, table, std::filesystem::path(path).filename());
  }

  platform::Files files;
  Table table;
  // Starts as a failure so that a file that could not be opened is never mistaken for a loaded
  // table.
  HeadResult result = HeadResult::HeaderFailure;
  bool lengthAgrees = false;
  std::vector<std::string> sizeMessages;
};

// Compares a loaded table with its expected structure, fatal checks first: without a good head the
// header means nothing, and without equal field counts the loop would index past expected.fields.
// A fatal failure leaves only this function, so the calling test goes on after it.
void ExpectStructure(const Loaded& loaded, const Expected& expected, const std::string& what) {
  ASSERT_EQ(loaded.result, HeadResult::Ok) << what;
  EXPECT_EQ(loaded.table.header.recordCount(), expected.records) << what;
  ASSERT_EQ(loaded.table.fieldCount(), static_cast<int>(expected.fields.size())) << what;
  // Table fields are numbered from 1, the expected vector from 0.
  for (int i = 1; i <= loaded.table.fieldCount(); ++i) {
    const FieldDescriptor& field = loaded.table.field(i);
    const ExpectedField& e = expected.fields[static_cast<size_t>(i - 1)];
    EXPECT_EQ(FieldName(field), e.name) << what << " field " << i;
    EXPECT_EQ(field.type(), e.type) << what << " " << e.name;
    EXPECT_EQ(field.Length(), e.length) << what << " " << e.name;
    EXPECT_EQ(field.Decimals(), e.decimals) << what << " " << e.name;
  }
  EXPECT_TRUE(loaded.lengthAgrees) << what;
  // The text after << is evaluated only when the check fails, that is when there is at least one
  // message, so front() is not called on an empty vector.
  EXPECT_TRUE(loaded.sizeMessages.empty()) << what << ": " << loaded.sizeMessages.front();
}

TEST(RealTables, LoadAsTheirSummariesSay) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  int checked = 0;
  // The summaries drive the loop, so a table without one is not visited here and needs a row in
  // the next test.
  for (const auto& entry : std::filesystem::directory_iterator(FixtureDir)) {
    const std::string name = entry.path().filename();
    const size_t suffix = name.rfind("_summary.txt");
    if (suffix == std::string::npos) continue;
    // "dbase_02_summary.txt" has its suffix at position 8, which gives "dbase_02" and then
    // "dbase_02.dbf".
    const std::string table = name.substr(0, suffix) + ".dbf";
    if (table == "dbase_02.dbf") continue;  // a dBASE II layout, refused below
    ExpectStructure(Loaded(FixtureDir + table), ReadSummary(entry.path()), table);
    ++checked;
  }
  // Without a fixed count the test would pass on a directory where no summary was found. It has to
  // change when a table with a summary is added; the skipped dBASE II table is not counted.
  EXPECT_EQ(checked, 9);
}

TEST(RealTables, TablesWithoutSummaries) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  struct Case {
    std::string file;
    int fields;
    int64_t records;
    bool lengthAgrees;
  };
  // The expected values stand here because these tables have no summary. The first row is a table
  // with a record but no fields, which still has to load.
  const Case cases[] = {
      {"polygon.dbf", 0, 1, true},
      {"mazovia.dbf", 2, 2, true},
      {"dbase_83_missing_memo.dbf", 15, 67, true},
      {"foxprodb/calls.dbf", 6, 16, true},
      {"foxprodb/contacts.dbf", 29, 5, true},
      {"foxprodb/setup.dbf", 2, 3, true},
      {"foxprodb/types.dbf", 2, 2, true},
      // level 7: 48-byte descriptors after a 68-byte header
      {"dbase_8c.dbf", 6, 10, true},
  };
  for (const Case& c : cases) {
    Loaded loaded(FixtureDir + c.file);
    // Fatal, so the rows after a table that fails to load are not checked in that run.
    ASSERT_EQ(loaded.result, HeadResult::Ok) << c.file;
    EXPECT_EQ(loaded.table.fieldCount(), c.fields) << c.file;
    EXPECT_EQ(loaded.table.header.recordCount(), c.records) << c.file;
    EXPECT_EQ(loaded.lengthAgrees, c.lengthAgrees) << c.file;
    EXPECT_TRUE(loaded.sizeMessages.empty()) << c.file;
  }
}

TEST(RealTables, DbaseTwoIsRefused) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  Loaded loaded(FixtureDir + "dbase_02.dbf");
  // Refused is a result of its own, apart from HeaderFailure, which Loaded would also keep if the
  // file could not be opened.
  EXPECT_EQ(loaded.result, HeadResult::Refused);
  EXPECT_EQ(RefusalText(loaded.table), "dbase_02.dbf Is Not A dBASE III Table");
}

TEST(RealTables, RecordsReadAsStored) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  Loaded loaded(FixtureDir + "dbase_31.dbf");  // no end-of-file marker
  ASSERT_EQ(loaded.result, HeadResult::Ok);
  Table& table = loaded.table;
  ASSERT_EQ(ReadRecord(table, table.header.recordCount()), 0);
  // The position after the last record is the end of the data. With no marker byte it equals the
  // file length exactly, so reading one record further finds no bytes and gives -1.
  EXPECT_EQ(RecordPosition(table, table.header.recordCount() + 1), table.handle.Length());
  EXPECT_EQ(ReadRecord(table, table.header.recordCount() + 1), -1);

  Loaded foxpro(FixtureDir + "dbase_f5.dbf");
  ASSERT_EQ(foxpro.result, HeadResult::Ok);
  ASSERT_EQ(ReadRecord(foxpro.table, 975), 0);
  // The buffer holds one whole record, the delete mark in its first byte included.
  EXPECT_EQ(foxpro.table.record.size(), 969u);
}

// Tables made at test time by other programs' writers.
class WrittenTables : public ::testing::Test {
 protected:
  // The writers are optional tools: each test asks for its own and skips when it is missing. The
  // skip stands in the test body because GTEST_SKIP returns only from the function it is in.
  static bool Installed(const std::string& path) { return std::filesystem::exists(path); }

  TempDir dir;
};

TEST_F(WrittenTables, Python3Dbf) {
  if (!Installed("/usr/bin/python3") || !Installed("/usr/lib/python3/dist-packages/dbf"))
    GTEST_SKIP() << "python3-dbf is not installed";
  // With -c, Python puts the first argument after the script in sys.argv[1], here the temporary
  // directory. Each table is closed before the next is made, so that its records are on disk when
  // the script ends.
  const std::string script = R"(
import datetime, sys, dbf
out = sys.argv[1]
t = dbf.Table(out + '/db3.dbf', 'name C(12); qty N(6,2); born D; ok L; note M', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('Alpha', 1.5, datetime.date(1994, 3, 5), True, 'memo text'))
t.append(('Beta', 2, None, False, ''))
t.close()
t = dbf.Table(out + '/vfp.dbf', 'name C(12); qty N(6,2); n I; born D', dbf_type='vfp')
t.open(dbf.READ_WRITE)
t.append(('Alpha', 1.5, 3, None))
t.close()
t = dbf.Table(out + '/long.dbf', 'txt C(300); qty N(3,0)', dbf_type='clp')
t.open(dbf.READ_WRITE)
t.append(('x' * 300, 5))
t.close()
)";
  ASSERT_TRUE(ExitedWithZero(RunChild({"/usr/bin/python3", "-c", script, dir.path()})));

  // The script gives the names in lower case and the table holds them in upper case. D, L and M
  // have no length in the script; the format fixes them at 8, 1 and 10.
  ExpectStructure(Loaded(dir / "db3.dbf"),
                  {2,
                   {{"NAME", 'C', 12, 0},
                    {"QTY", 'N', 6, 2},
                    {"BORN", 'D', 8, 0},
                    {"OK", 'L', 1, 0},
                    {"NOTE", 'M', 10, 0}}},
                  "db3");
  ExpectStructure(
      Loaded(dir / "vfp.dbf"),
      {1, {{"NAME", 'C', 12, 0}, {"QTY", 'N', 6, 2}, {"N", 'I', 4, 0}, {"BORN", 'D', 8, 0}}},
      "vfp");
  // 300 does not fit the single length byte. Clipper tables keep the high part of a character
  // field's length in the decimals byte, 1 * 256 + 44 = 300, so the decimals must read as 0 here.
  Loaded longField(dir / "long.dbf");
  ExpectStructure(longField, {1, {{"TXT", 'C', 300, 0}, {"QTY", 'N', 3, 0}}}, "long");
  Table& table = longField.table;
  ASSERT_EQ(ReadRecord(table, 1), 0);
  EXPECT_EQ(FieldBytes(table, 1), std::string(300, 'x'));
  // Numbers are stored as text, set to the right of the field: 5 in three places has two blanks
  // before it.
  EXPECT_EQ(FieldBytes(table, 2), "  5");
}

TEST_F(WrittenTables, Shapelib) {
  if (!Installed("/usr/bin/dbfcreate") || !Installed("/usr/bin/dbfadd"))
    GTEST_SKIP() << "shapelib is not installed";
  const std::string path = dir / "shp.dbf";
  ASSERT_TRUE(ExitedWithZero(RunChild(
      {"dbfcreate", path, "-s", "NAME", "20", "-n", "QTY", "6", "2", "-n", "ID", "5", "0"})));
  // One run appends one record, so the order of the runs gives the record numbers: Beta is record
  // 2.
  ASSERT_TRUE(ExitedWithZero(RunChild({"dbfadd", path, "Alpha", "1.5", "3"})));
  ASSERT_TRUE(ExitedWithZero(RunChild({"dbfadd", path, "Beta", "22.25", "4"})));
  Loaded loaded(path);
  ExpectStructure(loaded, {2, {{"NAME", 'C', 20, 0}, {"QTY", 'N', 6, 2}, {"ID", 'N', 5, 0}}},
                  "shapelib");
  ASSERT_EQ(ReadRecord(loaded.table, 2), 0);
  EXPECT_EQ(FieldBytes(loaded.table, 1), "Beta                ");
  // 22.25 takes five of the six places, which leaves one leading blank.
  EXPECT_EQ(FieldBytes(loaded.table, 2), " 22.25");
}

TEST_F(WrittenTables, Ogr2ogr) {
  if (!Installed("/usr/bin/ogr2ogr")) GTEST_SKIP() << "gdal-bin is not installed";
  dir.Write("in.csv", "name,qty,when\nAlpha,12,2024-01-05\nBeta,7.5,2023-12-31\n");
  // The .csvt file beside the CSV gives the column types. Without it the columns would arrive as
  // text and the N and D fields expected below would not be made.
  dir.Write("in.csvt", "String(20),Real(8.2),Date\n");
  ASSERT_TRUE(ExitedWithZero(
      RunChild({"ogr2ogr", "-f", "ESRI Shapefile", dir / "ogr.dbf", dir / "in.csv"})));
  Loaded loaded(dir / "ogr.dbf");
  // Unlike the Python writer, this one keeps the names in lower case, and they must be read as
  // stored.
  ExpectStructure(loaded, {2, {{"name", 'C', 20, 0}, {"qty", 'N', 8, 2}, {"when", 'D', 8, 0}}},
                  "ogr2ogr");
  ASSERT_EQ(ReadRecord(loaded.table, 1), 0);
  EXPECT_EQ(FieldBytes(loaded.table, 3), "20240105");
}

}  // namespace
}  // namespace tabulon::dbf
