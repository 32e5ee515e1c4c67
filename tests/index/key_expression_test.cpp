/*
 * Checks the key bytes KeyMaker builds from a record, and the reason it gives when it refuses an
 * index layout. Both KeyMaker tests take their table and record from Load, fill a KeyLayout for
 * each case and ask KeyMaker::For for a maker; only when one comes back is Make run on the record.
 * The last test leaves KeyMaker aside and reads the long field names of real FoxPro tables through
 * their database container, where those tables are present.
 */
#include "index/key_expression.h"

#include <gtest/gtest.h>

#include "dbf/database_container.h"
#include "dbf/format.h"
#include "support/real_world.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::index {
namespace {

using testing::TableBuilder;

struct Loaded {
  dbf::Table table;
  std::string record;  // record 1
};

// Only the table's head is read back from the file. The record is built a second time by
// RecordBytes, so its values must stay the same as those given to AddRecord, or it would no longer
// be the record in T.DBF.
Loaded Load(const testing::TempDir& dir) {
  TableBuilder builder;
  builder.AddField("NAME", 'C', 10).AddField("PRICE", 'N', 8, 2).AddField("HIRED", 'D', 8);
  builder.AddRecord({"  smith x", "  -12.50", "20000101"});
  dir.Write("T.DBF", builder.Bytes());
  Loaded loaded;
  platform::Files files;
  auto file = files.Open(dir / "T.DBF", platform::OpenMode::Read);
  EXPECT_TRUE(file);
  EXPECT_EQ(dbf::ReadTableHead(*file, loaded.table), dbf::HeadResult::Ok);
  loaded.record = builder.RecordBytes({"  smith x", "  -12.50", "20000101"});
  return loaded;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  // Taking each byte as unsigned keeps both indexes within 0 to 15 for bytes from 0x80 up: 0xC0
  // becomes "c0".
  for (unsigned char c : bytes) text += {digits[c >> 4], digits[c & 15]};
  return text;
}

// NAME is ten wide, so its nine characters gain one blank. In the Clipper form of PRICE, -12.50 is
// first 00012.50, then each digit d becomes the character 0x2C - d: 0 gives a comma, 1 gives +, 2
// gives * and 5 gives an apostrophe, while the point stays. STR(PRICE,2) yields asterisks because
// -13 needs three positions.
TEST(KeyMaker, KeysAsEachKindStoresThem) {
  testing::TempDir dir;
  const Loaded loaded = Load(dir);
  const std::vector<std::string> noLongNames;
  const KeyFieldNames names{loaded.table, noLongNames};
  struct Case {
    IndexKind kind;
    const char* expression;
    int keyLength;
    bool numeric;
    // An empty key means that For must refuse the expression, as it does for the one with an
    // unclosed quote.
    std::string key;  // as text, or in hexadecimal for the binary forms
    // The binary forms hold an IEEE double. -12.5 is c029000000000000: NDX stores it low byte
    // first, CDX high byte first with every bit of a negative number inverted, giving
    // 3fd6ffffffffffff. A positive number in CDX has just its sign bit set, so 4142b42c80000000
    // becomes c142b42c80000000.
    bool hex = false;
  } cases[] = {
      {IndexKind::Ntx, "name", 10, false, "  smith x "},
      {IndexKind::Ntx, "UPPER(NAME)+DTOS(HIRED)", 18, false, "  SMITH X 20000101"},
      {IndexKind::Ntx, "upper(alltrim(name))", 10, false, "SMITH X   "},
      {IndexKind::Ntx, "LTRIM(NAME)+\"", 10, false, ""},
      {IndexKind::Ntx, "TRIM(NAME)+LEFT(DTOS(HIRED),4)", 12, false, "  smith x200"},
      {IndexKind::Ntx, "SUBSTR(NAME,3,5)+RIGHT(NAME,2)", 7, false, "smithx "},
      {IndexKind::Ntx, "STR(PRICE,10,2)", 10, false, "    -12.50"},
      {IndexKind::Ntx, "STR(PRICE)", 10, false, "       -13"},  // half away from zero
      {IndexKind::Ntx, "STR(PRICE,2)", 2, false, "**"},
      {IndexKind::Ntx, "HIRED", 8, false, "20000101"},
      // Clipper: leading zeros, a negative number's digits turned about
      {IndexKind::Ntx, "PRICE", 8, false, ",,,+*.',"},
      // a writer that keeps the field's text, NUL-ended
      {IndexKind::Ntx, "PRICE", 9, false, std::string("  -12.50\0", 9)},
      {IndexKind::Ndx, "PRICE", 8, true, "00000000000029c0", true},
      {IndexKind::Ndx, "HIRED", 8, true, "000000802cb44241", true},  // Julian day 2451545
      {IndexKind::Cdx, "PRICE", 8, false, "3fd6ffffffffffff", true},
      {IndexKind::Cdx, "HIRED", 8, false, "c142b42c80000000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    KeyLayout layout;
    layout.kind = c.kind;
    layout.expression = c.expression;
    // Character keys are filled with blanks or cut to this length: TRIM(NAME) and the year make 13
    // characters, and the key of 12 loses the last 0. For PRICE in an NTX the length also decides
    // the form, 8 for Clipper's and 9 for the text with its NUL.
    layout.keyLength = c.keyLength;
    layout.numeric = c.numeric;
    std::string reason;
    std::optional<KeyMaker> maker = KeyMaker::For(layout, names, reason);
    if (c.key.empty()) {
      EXPECT_FALSE(maker);
      continue;
    }
    // Stops the test here, since the maker is dereferenced next.
    ASSERT_TRUE(maker) << reason;
    std::string key;
    maker->Make(loaded.record, key);
    EXPECT_EQ(c.hex ? Hex(key) : key, c.key);
  }
}

TEST(KeyMaker, WhatIsNotCheckedSaysWhy) {
  testing::TempDir dir;
  const Loaded loaded = Load(dir);
  const std::vector<std::string> noLongNames;
  const KeyFieldNames names{loaded.table, noLongNames};
  struct Case {
    const char* expression;
    const char* forExpression;
    bool descending;
    // Compared in full, so rewording a reason in KeyMaker means changing it here too. NAME alone
    // is a valid key, which leaves the FOR condition and the descending order as the sole grounds
    // in the first two cases.
    const char* reason;
  } cases[] = {
      {"NAME", "PRICE > 0", false, "it has a FOR condition (PRICE > 0)"},
      {"NAME", "", true, "its keys are in descending order"},
      {"CITY", "", false, "no field named CITY"},
      {"SOUNDEX(NAME)", "", false, "the function SOUNDEX() is not read here"},
      {"PRICE+PRICE", "", false, "\"+\" of parts that are not all character values"},
      {"NAME+HIRED", "", false, "\"+\" of parts that are not all character values"},
      {"UPPER(PRICE)", "", false, "UPPER() of a value of another type"},
      {"NAME-NAME", "", false, "\"-\" where the expression should end"},
  };
  for (const Case& c : cases) {
    KeyLayout layout;
    layout.kind = IndexKind::Ntx;
    layout.expression = c.expression;
    layout.forExpression = c.forExpression;
    layout.descending = c.descending;
    layout.keyLength = 10;
    std::string reason;
    EXPECT_FALSE(KeyMaker::For(layout, names, reason)) << c.expression;
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(DatabaseContainer, LongNamesOfTheTablesFields) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  platform::Files files;
  // Each expected list opens with an empty name, so that the name at position i belongs to field
  // i, counted from 1.
  for (const auto& [table, names] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"types.dbf", {"", "contact_type_id", "contact_type"}},
           {"setup.dbf", {"", "key_name", "value"}}}) {
    dbf::Table loaded;
    loaded.path = testing::RealWorldDir() + "foxprodb/" + table;
    auto file = files.Open(loaded.path, platform::OpenMode::Read);
    ASSERT_TRUE(file);
    ASSERT_EQ(dbf::ReadTableHead(*file, loaded), dbf::HeadResult::Ok);
    EXPECT_EQ(dbf::ContainerLink(*file, loaded), "foxpro-db-test.dbc");
    EXPECT_EQ(dbf::ContainerFieldNames(files, *file, loaded), names) << table;
  }
}

}  // namespace
}  // namespace tabulon::index
