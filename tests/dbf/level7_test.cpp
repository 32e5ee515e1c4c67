// Level-7 tables: a 68-byte header and 48-byte descriptors with names of up to 32 bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dbf/format.h"
#include "dbf/record_access.h"
#include "platform/text.h"
#include "support/real_world.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::dbf {
namespace {

using testing::Level7Bytes;
using testing::Level7Field;
using testing::TempDir;

// Builds a table from raw bytes, opens it and reads its head, leaving the outcome in result for
// each test to judge. Members are destroyed in reverse order, so the table with its open handle
// goes before files and dir; keep dir declared first.
struct Loaded {
  explicit Loaded(const std::string& bytes) {
    dir.Write("T.DBF", bytes);
    table.path = dir / "T.DBF";
    table.handle = *files.Open(table.path, platform::OpenMode::Read);
    result = ReadTableHead(table.handle, table);
    // The layout is computed from the fields, so it is compared only after a head that read as Ok;
    // after a failure lengthAgrees stays false.
    if (result == HeadResult::Ok) lengthAgrees = CheckRecordLength(table, ComputeLayout(table));
  }
  TempDir dir;
  platform::Files files;
  Table table;
  HeadResult result = HeadResult::HeaderFailure;
  bool lengthAgrees = false;
};

const std::vector<Level7Field> Fields = {
    {"ID", '+', 4},
    {"CUSTOMER_NAME_IN_FULL", 'C', 12},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 'N', 8, 2},
    {"NOTE", 'M', 10},
};
// The deletion flag and the fields take 1 + 4 + 12 + 8 + 10 = 35 bytes. The explicit length 5
// keeps the NUL bytes of the '+' value, where a plain literal would end after 0x80.
const std::string Record1 =
    std::string(" \x80\x00\x00\x01", 5) + "Alpha Ltd.  " + "   12.50" + "         1";

TEST(Level7, FieldsAndRecordsReadAsTheLayoutGivesThem) {
  // Both version bytes must lead to the same level-7 layout. The explicit uint8_t braces give the
  // list its element type, and the trace converts to int so that a number is printed, not a
  // character.
  for (uint8_t version : {uint8_t{0x04}, uint8_t{0x8C}}) {
    SCOPED_TRACE(int{version});
    Loaded t(Level7Bytes(Fields, {Record1}, version));
    ASSERT_EQ(t.result, HeadResult::Ok);
    ASSERT_EQ(t.table.fieldCount(), 4);
    EXPECT_TRUE(t.lengthAgrees);
    struct Expected {
      std::string name, display;
      char type;
      int length, decimals;
    };
    // The display name is the first 11 characters, filled with blanks when shorter, while
    // FieldName gives the full name: "CUSTOMER_NAME_IN_FULL" shows as "CUSTOMER_NA".
    const Expected expected[] = {
        {"ID", "ID         ", '+', 4, 0},
        {"CUSTOMER_NAME_IN_FULL", "CUSTOMER_NA", 'C', 12, 0},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ABCDEFGHIJK", 'N', 8, 2},
        {"NOTE", "NOTE       ", 'M', 10, 0},
    };
    // Fields are numbered from 1 and the array from 0.
    for (int i = 1; i <= 4; ++i) {
      const Expected& e = expected[i - 1];
      EXPECT_EQ(FieldName(t.table, i), e.name);
      EXPECT_EQ(DisplayName(t.table.field(i)), e.display);
      EXPECT_EQ(t.table.field(i).type(), e.type) << e.name;
      EXPECT_EQ(t.table.field(i).Length(), e.length) << e.name;
      EXPECT_EQ(t.table.field(i).Decimals(), e.decimals) << e.name;
    }
    EXPECT_TRUE(CheckFileSize(t.table.handle, t.table, "T.DBF").empty());
    ASSERT_EQ(ReadRecord(t.table, 1), 0);
    EXPECT_EQ(FieldBytes(t.table, 1), std::string("\x80\x00\x00\x01", 4));
    EXPECT_EQ(FieldBytes(t.table, 2), "Alpha Ltd.  ");
    EXPECT_EQ(FieldBytes(t.table, 3), "   12.50");
    EXPECT_EQ(FieldBytes(t.table, 4), "         1");
  }
}

TEST(Level7, OtherVersionsKeepTheirLayout) {
  // The same bytes under a dBASE IV version byte are read with 32-byte descriptors.
  std::string bytes = Level7Bytes(Fields, {Record1}, 0x8B);
  Loaded t(bytes);
  ASSERT_EQ(t.result, HeadResult::Ok);
  EXPECT_TRUE(t.table.longNames.empty());
  // The head still reads as Ok here; it is CheckRecordLength that notices that the misread fields
  // do not add up to the record length in the header.
  EXPECT_FALSE(t.lengthAgrees);
}

TEST(Level7, RefusesWhatItCannotReadSoundly) {
  struct Case {
    std::string what, bytes;
    HeadResult result;
    std::string text;
  };
  // Without fields the header length is 68 + 1 = 69, which fits in byte 8, the low byte of the
  // little-endian length, so overwriting that one byte is enough to claim 60.
  std::string shortHeader = Level7Bytes({}, {" "}, 0x8C, 0);
  shortHeader[8] = 60;
  // Four descriptors put the terminator at offset 68 + 4 * 48 = 260 and make the header length
  // 261. One less, 260, would let the first record start on the terminator. The low byte of 261 is
  // 5, so the subtraction needs no borrow.
  std::string noTerminator = Level7Bytes(Fields, {Record1}, 0x8C, 0);
  noTerminator[8] = static_cast<char>(noTerminator[8] - 1);  // ends on the terminator
  std::string cut = Level7Bytes(Fields, {Record1});
  // Leaves the first descriptor whole and 20 of the second one's 48 bytes.
  cut.resize(68 + 48 + 20);
  const Case cases[] = {
      {"header length below 69", shortHeader, HeadResult::Refused, "T.DBF Bad Header Length= 60"},
      {"records over the terminator", noTerminator, HeadResult::Refused,
       "T.DBF Bad Header Length= 260"},
      {"unknown type", Level7Bytes({{"A", 'C', 3}, {"ODD", 'Q', 4}}, {" abc1234"}),
       HeadResult::Refused, "T.DBF Unknown Field Type: Q"},
      {"descriptors cut short", cut, HeadResult::FieldsFailure, ""},
  };
  // No case may leave fields behind, not even those read before the fault: "A" is valid and
  // precedes the unknown type, yet the count must be 0. The text is compared for refusals alone,
  // so the empty one of the cut file is not used.
  for (const Case& c : cases) {
    Loaded t(c.bytes);
    EXPECT_EQ(t.result, c.result) << c.what;
    EXPECT_EQ(t.table.fieldCount(), 0) << c.what;
    if (c.result == HeadResult::Refused) {
      EXPECT_EQ(RefusalText(t.table), c.text) << c.what;
    }
  }
}

// With no descriptors the terminator follows the 68 header bytes directly, and a record is its
// deletion flag alone, one byte long.
TEST(Level7, NoFieldsEndAtTheTerminator) {
  Loaded t(Level7Bytes({}, {" "}, 0x04, 0));
  ASSERT_EQ(t.result, HeadResult::Ok);
  EXPECT_EQ(t.table.fieldCount(), 0);
  EXPECT_TRUE(t.lengthAgrees);
}

TEST(Level7, RealTableShowsItsFields) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  Loaded t(testing::ReadFileBytes(testing::RealWorldDir() + "dbase_8c.dbf"));
  ASSERT_EQ(t.result, HeadResult::Ok);
  EXPECT_TRUE(t.lengthAgrees);
  EXPECT_EQ(t.table.header.recordCount(), 10);
  const std::vector<Level7Field> expected = {
      {"ID", '+', 4},           {"Name", 'C', 30},
      {"Species", 'C', 40},     {"Length CM", 'N', 20, 4},
      {"Description", 'M', 10}, {"OLE Graphic", 'G', 10},
  };
  ASSERT_EQ(t.table.fieldCount(), 6);
  for (int i = 1; i <= 6; ++i) {
    const Level7Field& e = expected[static_cast<size_t>(i - 1)];
    EXPECT_EQ(FieldName(t.table, i), e.name);
    EXPECT_EQ(t.table.field(i).type(), e.type) << e.name;
    EXPECT_EQ(t.table.field(i).Length(), e.length) << e.name;
    EXPECT_EQ(t.table.field(i).Decimals(), e.decimals) << e.name;
  }
  EXPECT_TRUE(CheckFileSize(t.table.handle, t.table, "dbase_8c.dbf").empty());
  ASSERT_EQ(ReadRecord(t.table, 1), 0);
  // Values come back with their padding, so blanks are trimmed here: on the right for text, on
  // both sides for the number.
  EXPECT_EQ(platform::TrimRight(FieldBytes(t.table, 2)), "Clown Triggerfish");
  EXPECT_EQ(platform::TrimRight(FieldBytes(t.table, 3)), "Ballistoides conspicillum");
  EXPECT_EQ(platform::Trim(FieldBytes(t.table, 4)), "100.0000");
}

// The head takes separate reads for header and descriptors, so failing the second one must give
// FieldsFailure and not HeaderFailure.
TEST(Level7, ReadFailureOfTheDescriptorsIsAFieldsFailure) {
  Loaded ok(Level7Bytes(Fields, {Record1}));
  Table table;
  table.path = ok.table.path;
  int reads = 0;
  // Set after Loaded has done its own reads, so the count starts with the ReadTableHead below. The
  // && lets reads alone advance it, and returning 0 lets a call go through.
  ok.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
    return call == platform::FileCall::Read && ++reads == 2 ? EIO : 0;
  });
  platform::File file = *ok.files.Open(table.path, platform::OpenMode::Read);
  EXPECT_EQ(ReadTableHead(file, table), HeadResult::FieldsFailure);
  EXPECT_EQ(table.fieldCount(), 0);
}

}  // namespace
}  // namespace tabulon::dbf
