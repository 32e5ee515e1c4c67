/*
 * Checks how a table's head is read and what is derived from it: field lengths and names, the
 * place of each field in a record, the date text, and the messages about a file size that does not
 * fit the header. The tests run from single descriptors and headers set byte by byte to whole
 * files made by TableBuilder, changed or cut, and loaded with ReadTableHead. A load ends as Ok,
 * Refused, HeaderFailure or FieldsFailure, and the tests pin which damage gives which. With one
 * field of 9 bytes the header is 32 + 32 + 1 = 65 bytes and a record 10, the numbers behind many
 * expected values here.
 */
#include "dbf/format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "dbf/record_access.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::dbf {
namespace {

using testing::TableBuilder;
using testing::TempDir;

// Sets the bytes by position: the name in 0 to 10, the type in 11, the length in 16, the decimals
// in 17. A longer name is cut at 11 bytes; a NUL inside it is copied like any other byte, so what
// follows it is kept too.
FieldDescriptor Descriptor(std::string_view nameBytes, char type, uint8_t length,
                           uint8_t decimals) {
  FieldDescriptor field;
  for (size_t i = 0; i < nameBytes.size() && i < 11; ++i)
    field.bytes[i] = static_cast<uint8_t>(nameBytes[i]);
  field.bytes[11] = static_cast<uint8_t>(type);
  field.bytes[16] = length;
  field.bytes[17] = decimals;
  return field;
}

// A table file in a fresh directory, opened for reading and writing.
struct TableFile {
  // The path is stored in the table because RefusalText gets nothing but the table and still has
  // to name the file. Load is a separate step so that a test can set a fault hook first.
  explicit TableFile(const std::string& bytes, const std::string& name = "T.DBF") {
    dir.Write(name, bytes);
    path = dir / name;
    file = *files.Open(path, platform::OpenMode::ReadWrite);
    table.path = path;
  }
  HeadResult Load() { return ReadTableHead(file, table); }

  // Members are destroyed in reverse order, so the open file goes before the directory it lies in.
  TempDir dir;
  platform::Files files;
  std::string path;
  platform::File file;
  Table table;
};

// For type C the decimals byte is the high byte of the length: 44 + 1 x 256 = 300, and 255 + 255 x
// 256 = 65535, with the decimals then reported as 0. Other types keep both bytes as they are, as M
// with 10 and 1 shows.
TEST(FieldDescriptor, LengthRuleGivesTypeCTwoBytes) {
  struct Case {
    char type;
    uint8_t lengthByte, decimalsByte;
    int length, decimals;
  };
  const Case cases[] = {
      {'C', 44, 1, 300, 0}, {'C', 255, 255, 65535, 0}, {'C', 10, 0, 10, 0}, {'N', 10, 2, 10, 2},
      {'D', 8, 0, 8, 0},    {'Y', 8, 4, 8, 4},         {'0', 1, 0, 1, 0},   {'M', 10, 1, 10, 1},
  };
  for (const Case& c : cases) {
    FieldDescriptor field = Descriptor("F", c.type, c.lengthByte, c.decimalsByte);
    EXPECT_EQ(field.Length(), c.length) << c.type << " " << int(c.lengthByte);
    EXPECT_EQ(field.Decimals(), c.decimals) << c.type << " " << int(c.lengthByte);
  }
}

TEST(FieldDescriptor, WorkingValuesOccupyBytes12To22Only) {
  FieldDescriptor field;
  // Each byte gets a value of its own, so a setter that writes one byte too far or in the wrong
  // place shows up below.
  for (size_t i = 0; i < field.bytes.size(); ++i) field.bytes[i] = static_cast<uint8_t>(0xA0 + i);
  const FieldDescriptor before = field;
  field.SetRecordOffset(0x1234);
  field.SetDisplayWidth(0x5678);
  field.SetGridColumn(0x9ABC);
  field.SetGridLine(0xDEF0);
  field.SetKeyField(true);

  const uint8_t working[] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE, 0xFF};
  // Bytes 16 and 17 are left out on purpose: they hold the stored length and decimals and lie
  // between the display width and the grid column, so the working values are not one solid block.
  const size_t at[] = {12, 13, 14, 15, 18, 19, 20, 21, 22};
  for (size_t k = 0; k < 9; ++k) EXPECT_EQ(field.bytes[at[k]], working[k]) << "byte " << at[k];
  for (size_t i : {0, 5, 10, 11, 16, 17, 23, 31}) EXPECT_EQ(field.bytes[i], before.bytes[i]) << i;
  EXPECT_EQ(field.recordOffset(), 0x1234);
  EXPECT_EQ(field.displayWidth(), 0x5678);
  EXPECT_EQ(field.gridColumn(), 0x9ABC);
  EXPECT_EQ(field.gridLine(), 0xDEF0);
  field.SetKeyField(false);
  EXPECT_EQ(field.bytes[22], 0);
}

TEST(TableHeader, ValuesAreUnsignedLittleEndian) {
  TableHeader header;
  // The eight bytes go to offsets 4 to 11: the count in four, then the header length in two (61h =
  // 97), then the record length in two (8000h = 32768). Each has or gets its top bit set in this
  // test, so a signed reading would come out negative.
  const uint8_t values[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x61, 0x00, 0x00, 0x80};
  for (size_t i = 0; i < 8; ++i) header.bytes[4 + i] = values[i];
  EXPECT_EQ(header.recordCount(), 4294967295);
  EXPECT_EQ(header.headerLength(), 97);
  EXPECT_EQ(header.recordLength(), 32768);
  // Only the high bytes change: FF61h is 65377 and FF00h is 65280.
  header.bytes[9] = 0xFF;
  header.bytes[11] = 0xFF;
  EXPECT_EQ(header.headerLength(), 65377);
  EXPECT_EQ(header.recordLength(), 65280);
  header.SetRecordCount(MaxRecordCount);
  EXPECT_EQ(header.recordCount(), 4294967295);

  header.bytes[1] = 94;
  // The count is stored low byte first, and its neighbours, the date in front and the header
  // length behind, must stay as they were.
  header.SetRecordCount(0x01020304);
  const uint8_t count[] = {0x04, 0x03, 0x02, 0x01};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(header.bytes[4 + i], count[i]);
  EXPECT_EQ(header.bytes[1], 94);
  EXPECT_EQ(header.bytes[8], 0x61);
  EXPECT_EQ(header.recordCount(), 0x01020304);
}

// The count is (header length - 33) / 32 rounded down, and never below 0. 96 gives 63 / 32 = 1 and
// 97 gives 64 / 32 = 2; 360 leaves room for 10 whole descriptors, with 7 bytes over.
TEST(FieldCount, FollowsHeaderLength) {
  const std::pair<int, int> cases[] = {{0, 0},        {32, 0},       {33, 0},      {64, 0},
                                       {65, 1},       {96, 1},       {97, 2},      {98, 2},
                                       {129, 3},      {360, 10},     {1025, 31},   {32767, 1022},
                                       {32768, 1022}, {40000, 1248}, {65535, 2046}};
  for (auto [headerLength, expected] : cases) {
    TableHeader header;
    header.bytes[8] = static_cast<uint8_t>(headerLength & 0xFF);
    header.bytes[9] = static_cast<uint8_t>((headerLength >> 8) & 0xFF);
    EXPECT_EQ(FieldCount(header), expected) << "headerLength " << headerLength;
  }
}

TEST(FieldName, EndsAtNulAndLosesTrailingBlanks) {
  struct Case {
    std::string bytes;  // the 11 name bytes
    std::string name, display;
  };
  // A name may fill all 11 bytes with no NUL to end it. Bytes after the first NUL do not count,
  // and a blank inside the name stays. The display form is padded to 11 characters, even for an
  // empty name.
  const Case cases[] = {
      {"ABCDEFGHIJK", "ABCDEFGHIJK", "ABCDEFGHIJK"},
      {std::string("AB\0CD\0\0\0\0\0\0", 11), "AB", "AB         "},
      {"NAME       ", "NAME", "NAME       "},
      {std::string("NA ME \0\0\0\0\0", 11), "NA ME", "NA ME      "},
      {std::string(11, '\0'), "", "           "},
  };
  for (const Case& c : cases) {
    FieldDescriptor field = Descriptor(c.bytes, 'C', 1, 0);
    EXPECT_EQ(FieldName(field), c.name) << c.name;
    EXPECT_EQ(DisplayName(field), c.display) << c.name;
  }
}

TEST(ComputeLayout, PlacesFieldsAfterTheFlagAndClearsKeys) {
  TableFile t(TableBuilder()
                  .AddField("NAME", 'C', 300)
                  .AddField("QTY", 'N', 10, 2)
                  .AddField("WHEN", 'D', 8)
                  .Bytes());
  ASSERT_EQ(t.Load(), HeadResult::Ok);
  // Set beforehand so that the check in the loop proves ComputeLayout clears it.
  t.table.field(2).SetKeyField(true);
  // The result is the sum of the field lengths, 300 + 10 + 8, without the deletion flag;
  // CheckRecordLength expects that sum.
  EXPECT_EQ(ComputeLayout(t.table), 318);
  // Fields are numbered from 1, so entry 0 is a filler. Offsets count from 1 as well: the flag is
  // at 1, the first field at 2, the next at 2 + 300 = 302, the last at 302 + 10 = 312.
  const int offsets[] = {0, 2, 302, 312};
  const int widths[] = {0, 300, 10, 8};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(t.table.field(i).recordOffset(), offsets[i]) << i;
    EXPECT_EQ(t.table.field(i).displayWidth(), widths[i]) << i;
    EXPECT_FALSE(t.table.field(i).keyField()) << i;
  }
  EXPECT_EQ(FieldName(t.table, 3), "WHEN");
  // Slot 0 stands for no field and must keep its default bytes.
  EXPECT_EQ(t.table.field(0).bytes, FieldDescriptor{}.bytes);
}

TEST(CheckRecordLength, OneMoreThanTheSumOfLengths) {
  TableHeader header;
  Table table;
  // The sum is 84, so with the flag only 85 is right. The values fit in the low byte, which is why
  // byte 11 is not set.
  for (auto [recordLength, ok] : {std::pair{85, true}, {86, false}, {84, false}}) {
    header.bytes[10] = static_cast<uint8_t>(recordLength);
    table.header = header;
    EXPECT_EQ(CheckRecordLength(table, 84), ok) << recordLength;
  }
}

// Year bytes count from 1900; from 2000 on the year shows as two digits.
TEST(DateDisplay, MonthDayYearWithTwoDigitYearsFrom2000) {
  // Below 100 the year byte is shown as it is, without a leading zero: 5 gives 5. From 100 on its
  // last two digits are shown, padded: 103 gives 03 and 255 gives 55.
  const std::tuple<uint8_t, uint8_t, uint8_t, std::string> cases[] = {
      {94, 3, 5, "3\\5\\94"},     {5, 3, 5, "3\\5\\5"},    {0, 12, 31, "12\\31\\0"},
      {99, 12, 31, "12\\31\\99"}, {100, 1, 1, "1\\1\\00"}, {103, 12, 18, "12\\18\\03"},
      {124, 1, 9, "1\\9\\24"},    {199, 7, 4, "7\\4\\99"}, {200, 7, 4, "7\\4\\00"},
      {255, 2, 28, "2\\28\\55"}};
  for (const auto& [year, month, day, text] : cases) {
    TableHeader header;
    header.bytes[1] = year;
    header.bytes[2] = month;
    header.bytes[3] = day;
    EXPECT_EQ(DateDisplay(header), text) << "year byte " << int(year);
  }
}

TEST(CheckFileSize, ReportsStrayBytesAndMissingRecords) {
  auto records = [](int n) {
    TableBuilder b;
    b.AddField("A", 'C', 9);
    for (int i = 0; i < n; ++i) b.AddRecord({"r" + std::to_string(i)});
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> messages;
  };
  // Three records end at 65 + 30 = 95. Three stray bytes leave a remainder but still 3 whole
  // records, so one message; twelve make room for a fourth, so two. In the cases with a backlink
  // the header length is 65 + 263 = 328: a file of 65 bytes is 263 short, one of 68 is 260 short.
  // The latter divides evenly by 10 and must be reported all the same.
  const Case cases[] = {
      {"exact", records(3).Bytes(), {}},
      {"end marker", records(3).EndMarker().Bytes(), {}},
      {"no records", records(0).Bytes(), {}},
      {"stray bytes, same count", records(3).Bytes() + "abc", {"T.DBF Bad File Size"}},
      {"stray bytes, one more record's worth",
       records(3).Bytes() + "0123456789ab",
       {"T.DBF Bad File Size", "T.DBF Header= 3, Actual= 4"}},
      // the remainder is not computed again after the marker is discounted
      {"stray bytes ending in the marker", records(3).Bytes() + "abc\x1A", {}},
      {"missing records",
       records(118).RecordCount(120).Bytes(),
       {"T.DBF Header= 120, Actual= 118"}},
      // the header area is longer than the file: there is room for no record, not fewer
      {"cut inside the header area",
       records(2).Backlink(263).Bytes().substr(0, 65),
       {"T.DBF Bad File Size", "T.DBF Header= 2, Actual= 0"}},
      {"cut inside the header area, a whole number of records short",
       records(0).Backlink(263).Bytes().substr(0, 68),
       {"T.DBF Bad File Size"}},
  };
  for (const Case& c : cases) {
    TableFile t(c.bytes);
    ASSERT_EQ(t.Load(), HeadResult::Ok) << c.what;
    EXPECT_EQ(CheckFileSize(t.file, t.table, "T.DBF"), c.messages) << c.what;
  }
}

// With no fields the header is 33 bytes and a record is just its flag. Every size divides by 1, so
// there is no remainder that would lead to the marker being discounted, and it is counted as a
// third record.
TEST(CheckFileSize, MarkerCountsAsARecordOfLengthOne) {
  TableFile t(TableBuilder().AddRawRecord(" ").AddRawRecord(" ").EndMarker().Bytes());
  ASSERT_EQ(t.Load(), HeadResult::Ok);
  EXPECT_EQ(t.table.header.recordLength(), 1);
  EXPECT_EQ(CheckFileSize(t.file, t.table, "ORDERS.DBF"),
            std::vector<std::string>{"ORDERS.DBF Header= 2, Actual= 3"});
}

TEST(CheckFileSize, NeverDividesByZeroAndReportsAnUnknownSize) {
  TableFile t(TableBuilder().AddField("A", 'C', 4).AddRecord({"x"}).Bytes());
  ASSERT_EQ(t.Load(), HeadResult::Ok);
  const std::vector<std::string> bad{"T.DBF Bad File Size"};

  // Built by hand, since ReadTableHead refuses a record length of 0 and no loaded table could
  // bring it here.
  Table zero;
  zero.header = t.table.header;
  zero.header.bytes[10] = zero.header.bytes[11] = 0;
  EXPECT_EQ(CheckFileSize(t.file, zero, "T.DBF"), bad);

  // Set after the load, so that just the size query of the check fails. An unknown size is
  // reported like a bad one.
  t.files.SetFaultHook([](platform::FileCall call, const std::string&) {
    return call == platform::FileCall::Length ? EIO : 0;
  });
  EXPECT_EQ(CheckFileSize(t.file, t.table, "T.DBF"), bad);
}

TEST(ReadTableHead, LoadsDescriptorsAndABlankRecord) {
  TableFile t(TableBuilder()
                  .Version(0x83)
                  .AddField("ABCDEFGHIJK", 'C', 300)
                  .AddField(std::string("AB\0CD", 5), 'N', 10, 2)
                  .AddRecord({"x", "1"})
                  .Bytes());
  ASSERT_EQ(t.Load(), HeadResult::Ok);
  ASSERT_EQ(t.table.fieldCount(), 2);
  EXPECT_EQ(FieldName(t.table, 1), "ABCDEFGHIJK");
  EXPECT_EQ(FieldName(t.table, 2), "AB");
  EXPECT_EQ(t.table.field(1).Length(), 300);
  EXPECT_EQ(t.table.field(2).Decimals(), 2);
  EXPECT_EQ(t.table.header.version(), 0x83);
  EXPECT_EQ(t.table.header.recordCount(), 1);
  // The buffer is sized for one record, 1 + 300 + 10, and is blank although the file holds a
  // record: loading the head does not read record 1.
  EXPECT_EQ(t.table.record, std::string(311, ' '));
}

// The field list ends at the terminator or at the count the header length gives,
// whichever comes first; what cannot be read up to there is a fields failure.
TEST(ReadTableHead, FieldListEndsAtTerminatorOrCount) {
  TableBuilder three;
  three.AddField("A", 'C', 1).AddField("B", 'C', 2).AddField("C", 'C', 3);
  TableBuilder foxpro = three;
  foxpro.Backlink(263);
  TableBuilder thousand;
  for (int i = 0; i < 1000; ++i) thousand.AddField("F" + std::to_string(i), 'N', 1);
  std::string unterminated = three.Bytes();
  // Replaces the terminator, which follows the 32 header bytes and three descriptors, at offset
  // 128. The header length of 129 still gives a count of 3, so the list ends there.
  unterminated[32 + 3 * 32] = 'X';

  struct Case {
    const char* what;
    std::string bytes;
    HeadResult result;
    int fields;
  };
  // With the backlink the header length is 392, which alone would allow 11 fields; the terminator
  // stops the list at 3. A file cut before the terminator gives no fields at all, not the ones
  // that could be read. Fewer than 32 bytes is a header failure. Header length 32 opens here
  // because no record follows it; with records it is refused in the next test.
  const Case cases[] = {
      {"ordinary", three.Bytes(), HeadResult::Ok, 3},
      {"263 bytes kept after the terminator", foxpro.Bytes(), HeadResult::Ok, 3},
      {"cut after the terminator", foxpro.Bytes().substr(0, 32 + 3 * 32 + 1), HeadResult::Ok, 3},
      {"no terminator but the count", unterminated, HeadResult::Ok, 3},
      {"header length 33", TableBuilder().HeaderLength(33).Bytes(), HeadResult::Ok, 0},
      {"header length 33 with a record", TableBuilder().HeaderLength(33).AddRawRecord(" ").Bytes(),
       HeadResult::Ok, 0},
      {"header length 32, nothing after it", TableBuilder().HeaderLength(32).Bytes(),
       HeadResult::Ok, 0},
      {"1,000 fields", thousand.Bytes(), HeadResult::Ok, 1000},
      {"cut inside the last descriptor", three.Bytes().substr(0, 32 + 64 + 20),
       HeadResult::FieldsFailure, 0},
      {"cut between descriptors", three.Bytes().substr(0, 32 + 64), HeadResult::FieldsFailure, 0},
      {"foxpro cut before the terminator", foxpro.Bytes().substr(0, 32 + 64 + 5),
       HeadResult::FieldsFailure, 0},
      {"empty file", "", HeadResult::HeaderFailure, 0},
      {"31 bytes", three.Bytes().substr(0, 31), HeadResult::HeaderFailure, 0},
  };
  for (const Case& c : cases) {
    TableFile t(c.bytes);
    EXPECT_EQ(t.Load(), c.result) << c.what;
    EXPECT_EQ(t.table.fieldCount(), c.fields) << c.what;
  }
}

TEST(ReadTableHead, RefusesValuesItCannotHandle) {
  const std::string good =
      TableBuilder().AddField("NAME", 'C', 10).AddRecord({"a"}).AddRecord({"b"}).Bytes();
  // Overwrites bytes of a copy from the given offset on: 8 is the header length, 10 the record
  // length, both low byte first.
  auto with = [&](size_t at, std::initializer_list<uint8_t> values) {
    std::string bytes = good;
    for (uint8_t v : values) bytes[at++] = static_cast<char>(v);
    return bytes;
  };
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {with(8, {0x00, 0x00}), "T.DBF Bad Header Length= 0"},
      {with(8, {31, 0}), "T.DBF Bad Header Length= 31"},
      // record 1 would lie over the first descriptor, and Del would write "*" over its name
      {with(8, {32, 0}), "T.DBF Bad Header Length= 32"},
      {with(8, {40, 0}), "T.DBF Bad Header Length= 40"},
      {with(8, {63, 0}), "T.DBF Bad Header Length= 63"},
      // record 1's flag would lie over the terminator
      {TableBuilder().HeaderLength(33).AddRawRecord(" ").Bytes().replace(8, 1, 1, '\x20'),
       "T.DBF Bad Header Length= 32"},
      {with(10, {0, 0}), "T.DBF Bad Record Length= 0"},
      // 700 descriptors of 48 bytes end at 33,669: the records would start on them
      {testing::Level7Bytes(std::vector<testing::Level7Field>(700, {"F", 'C', 1}), {})
           .replace(8, 2, "\xE8\x80"),
       "T.DBF Bad Header Length= 33000"},
  };
  for (const Case& c : cases) {
    TableFile t(c.bytes);
    EXPECT_EQ(t.Load(), HeadResult::Refused) << c.text;
    // The text quotes the refused value, so a refused load has to leave the header in the table
    // while the field list stays empty.
    EXPECT_EQ(RefusalText(t.table), c.text);
    EXPECT_EQ(t.table.fieldCount(), 0) << c.text;
  }
}

// Every value the header can hold: counts up to 2^32 - 1 are never refused (the records
// past the end are what the size check reports), lengths up to 65,535 open where the
// descriptors explain them, and the values read are the stored ones, unsigned.
TEST(ReadTableHead, OpensEveryValueTheFormatCanHold) {
  auto named = [](int n) {
    TableBuilder b;
    for (int i = 0; i < n; ++i) b.AddField("F" + std::to_string(i), 'N', 1);
    return b;
  };
  std::vector<testing::Level7Field> many(700, {"F", 'C', 1});
  struct Case {
    const char* what;
    std::string bytes;
    int64_t count;
    int headerLength, recordLength, fields;
    std::vector<std::string> messages;  // of the file size check
  };
  const std::string two =
      TableBuilder().AddField("A", 'C', 9).AddRecord({"x"}).AddRecord({"y"}).Bytes();
  // Writes the count at offset 4, low byte first, and leaves the two records alone, so the header
  // claims far more than the file holds.
  auto withCount = [&](uint32_t count) {
    std::string bytes = two;
    for (size_t i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(count >> (8 * i));
    return bytes;
  };
  // Record lengths are one more than the field lengths because of the flag: 32767 + 1 and 65534 +
  // 1. The 1248 descriptors end, with the terminator, at 32 + 1248 x 32 + 1 = 39969, so they fit
  // below 40000.
  const Case cases[] = {
      {"count 2^31",
       withCount(0x80000000u),
       2147483648,
       65,
       10,
       1,
       {"T.DBF Header= 2147483648, Actual= 2"}},
      {"count 2^32 - 1",
       withCount(0xFFFFFFFFu),
       4294967295,
       65,
       10,
       1,
       {"T.DBF Header= 4294967295, Actual= 2"}},
      {"record length 32,768",
       TableBuilder().AddField("TEXT", 'C', 32767).AddRecord({"a"}).Bytes(),
       1,
       65,
       32768,
       1,
       {}},
      {"record length 65,535",
       TableBuilder().AddField("TEXT", 'C', 65534).AddRecord({"a"}).Bytes(),
       1,
       65,
       65535,
       1,
       {}},
      {"a header of 40,000 bytes",
       named(1248).HeaderLength(40000).AddRawRecord(std::string(1249, '7')).Bytes(),
       1,
       40000,
       1249,
       1248,
       {}},
      {"a level-7 header of 700 fields",
       testing::Level7Bytes(many, {" " + std::string(700, 'z')}),
       1,
       33689,
       701,
       700,
       {}},
  };
  for (const Case& c : cases) {
    TableFile t(c.bytes);
    ASSERT_EQ(t.Load(), HeadResult::Ok) << c.what << ": " << RefusalText(t.table);
    EXPECT_EQ(t.table.header.recordCount(), c.count) << c.what;
    EXPECT_EQ(t.table.header.headerLength(), c.headerLength) << c.what;
    EXPECT_EQ(t.table.header.recordLength(), c.recordLength) << c.what;
    EXPECT_EQ(t.table.fieldCount(), c.fields) << c.what;
    EXPECT_TRUE(CheckRecordLength(t.table, ComputeLayout(t.table))) << c.what;
    EXPECT_EQ(CheckFileSize(t.file, t.table, "T.DBF"), c.messages) << c.what;
    // the first record reads whole from headerLength; the last the header counts gives
    // its read error when the file does not hold it
    t.table.handle = std::move(t.file);
    // ReadRecord reads through the table's own handle, so the file is moved there first. The size
    // check above uses t.file and has to come before the move.
    ASSERT_EQ(ReadRecord(t.table, 1), 0) << c.what;
    EXPECT_EQ(t.table.record, c.bytes.substr(static_cast<size_t>(c.headerLength),
                                             static_cast<size_t>(c.recordLength)))
        << c.what;
    // Picks the two cases with oversized counts. The position needs 64 bits: for count 2147483648
    // it is 65 + 2147483647 x 10 = 21474836535.
    if (c.count > 2) {
      EXPECT_EQ(RecordPosition(t.table, c.count), 65 + (c.count - 1) * 10) << c.what;
      EXPECT_EQ(ReadRecord(t.table, c.count), -1) << c.what;
      EXPECT_EQ(ReadErrorText(c.count), "Read Error On Record #:  " + std::to_string(c.count));
    }
  }
}

TEST(ReadTableHead, VersionTwoIsRefusedOnlyWhenItsValuesCannotFit) {
  // a dBASE II header: count at 1-2, date at 3-5, record length at 6-7, names from 8
  std::string dbase2(64, '\0');
  // Read by dBASE III positions, the name bytes "EM" become a header length of 19781 and "P:" a
  // record length of 14928, which a file of 64 bytes cannot hold. The refusal then names the
  // format, not a bad length.
  dbase2[0] = 0x02;
  dbase2[1] = 0x09;
  dbase2[6] = 0x7F;
  dbase2.replace(8, 8, "EMP:NMBR");
  TableFile old(dbase2, "OLD.DBF");
  EXPECT_EQ(old.Load(), HeadResult::Refused);
  EXPECT_EQ(RefusalText(old.table), "OLD.DBF Is Not A dBASE III Table");

  // The same version byte over a header whose values fit opens normally, so the version alone does
  // not decide.
  TableFile fits(TableBuilder().Version(0x02).AddField("A", 'C', 3).AddRecord({"x"}).Bytes());
  EXPECT_EQ(fits.Load(), HeadResult::Ok);
  EXPECT_EQ(fits.table.fieldCount(), 1);
}

TEST(ReadTableHead, ReadFailuresNameTheStep) {
  // The header is the first read and the fields come with the second, so failing one or the other
  // tells the steps apart. A change in the number or order of reads in ReadTableHead shows up
  // here.
  for (auto [failingRead, result] :
       {std::pair{1, HeadResult::HeaderFailure}, {2, HeadResult::FieldsFailure}}) {
    TableFile t(TableBuilder().AddField("A", 'C', 3).Bytes());
    int reads = 0;
    // The hook sees other calls too; the counter moves only on reads. The init capture gives the
    // lambda an ordinary variable, as structured bindings could not be captured before C++20.
    t.files.SetFaultHook([&, failing = failingRead](platform::FileCall call, const std::string&) {
      return call == platform::FileCall::Read && ++reads == failing ? EIO : 0;
    });
    EXPECT_EQ(t.Load(), result) << failingRead;
    EXPECT_EQ(t.table.fieldCount(), 0);
  }
}

TEST(ReadTableHead, DirectoryIsNeverOpened) {
  TempDir dir;
  std::filesystem::create_directory(dir / "DIR.DBF");
  platform::Files files;
  int error = 0;
  // Opening must fail with the system's own error for a directory, before any attempt to read a
  // header from it.
  EXPECT_FALSE(files.Open(dir / "DIR.DBF", platform::OpenMode::ReadWrite, &error).has_value());
  EXPECT_EQ(error, EISDIR);
}

}  // namespace
}  // namespace tabulon::dbf
