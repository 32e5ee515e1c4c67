/*
 * Checks which code page a table gets and that condition values are matched against the record's
 * stored bytes. The cases build a one-field table with a chosen language byte, then pass its
 * header to FindTableCodePage or load the table from disk first. A .CPG file beside the table
 * wins; an unknown name in it falls back to the language byte, and an unknown byte to 437.
 */
#include "dbf/code_page.h"

#include <gtest/gtest.h>

#include "dbf/format.h"
#include "query/conditions.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::dbf {
namespace {

using platform::CodePage;
using testing::TableBuilder;
using testing::TempDir;

// The language byte is byte 29 of the header, patched in after the table is built. The name ends
// in E9h, which is é in 1252.
std::string WithLanguageByte(uint8_t value) {
  TableBuilder b;
  b.AddField("NAME", 'C', 8).AddRecord({"caf\xE9"});
  std::string bytes = b.Bytes();
  bytes[29] = static_cast<char>(value);
  return bytes;
}

// Copies as many bytes as a header has, so the input must be at least that long.
TableHeader HeaderOf(const std::string& bytes) {
  TableHeader header;
  for (size_t i = 0; i < header.bytes.size(); ++i) header.bytes[i] = static_cast<uint8_t>(bytes[i]);
  return header;
}

TEST(TableCodePage, LanguageByteValuesOfTheWriters) {
  const struct {
    uint8_t value;
    std::optional<CodePage> page;
  } cases[] = {
      {0x01, CodePage::Cp437},  {0x1B, CodePage::Cp437},  {0x02, CodePage::Cp850},
      {0x37, CodePage::Cp850},  {0x64, CodePage::Cp852},  {0x1F, CodePage::Cp852},
      {0x66, CodePage::Cp865},  {0x17, CodePage::Cp865},  {0x65, CodePage::Cp866},
      {0x26, CodePage::Cp866},  {0xC8, CodePage::Cp1250}, {0xC9, CodePage::Cp1251},
      {0x03, CodePage::Cp1252}, {0x57, CodePage::Cp1252}, {0x58, CodePage::Cp1252},
      {0x59, CodePage::Cp1252}, {0x87, CodePage::Cp852},  {0xF0, CodePage::Utf8},
      {0x00, std::nullopt},     {0xCC, std::nullopt},     {0x67, std::nullopt},
      {0x13, std::nullopt},     {0x7B, std::nullopt},     {0xFF, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageByteCodePage(c.value), c.page) << int{c.value};
}

TEST(TableCodePage, CpgFileFirstThenTheLanguageByteThen437) {
  TempDir dir;
  platform::Files files;
  const std::string table = WithLanguageByte(0xC9);
  dir.Write("a.dbf", table);
  const TableHeader header = HeaderOf(table);
  EXPECT_EQ(FindTableCodePage(files, dir / "a.dbf", header).page, CodePage::Cp1251);

  // The blanks, the line end and the lower case must not keep the name from being recognized.
  dir.Write("a.CPG", " utf-8 \r\n");
  TableCodePage found = FindTableCodePage(files, dir / "a.dbf", header);
  EXPECT_EQ(found.page, CodePage::Utf8);
  EXPECT_EQ(found.source, TableCodePage::Source::CpgFile);
  EXPECT_EQ(CodePageWarning(found, header), "");

  dir.Write("a.CPG", "KOI8-R");
  found = FindTableCodePage(files, dir / "a.dbf", header);
  EXPECT_EQ(found.page, CodePage::Cp1251);
  EXPECT_EQ(found.unknownCpgPath, dir / "a.CPG");

  // No b.dbf or b.CPG is written: the page comes from the header passed in, here with an unknown
  // language byte.
  const TableHeader unknown = HeaderOf(WithLanguageByte(0x7B));
  found = FindTableCodePage(files, dir / "b.dbf", unknown);
  EXPECT_EQ(found.page, CodePage::Cp437);
  EXPECT_EQ(CodePageWarning(found, unknown), "Language Byte 7Bh Unknown");
  // Looking up the page must leave the table file as it was.
  EXPECT_EQ(dir.Read("a.dbf"), table);
}

// A condition value is typed in the table's code page and compared as its bytes.
TEST(TableCodePage, ConditionValuesAreComparedInTheTablesBytes) {
  TempDir dir;
  platform::Files files;
  dir.Write("t.dbf", WithLanguageByte(0x57));
  Table table;
  std::optional<platform::File> file = files.Open(dir / "t.dbf", platform::OpenMode::Read);
  ASSERT_TRUE(file && ReadTableHead(*file, table) == HeadResult::Ok);
  ComputeLayout(table);
  table.codePage = FindTableCodePage(files, dir / "t.dbf", table.header).page;
  // The deletion flag, then the 8 bytes of NAME. The values below are in capitals, so a match also
  // shows that the case of plain letters is ignored.
  const std::string record = " caf\xE9    ";
  const struct {
    const char* op;
    const char* value;
    bool holds;
  } cases[] = {
      {"= ", "CAF\xE9    ", true},
      {"$ ", "F\xE9", true},
      {"!=", "CAF\xE9    ", false},
      // 437's byte of é is another character in 1252
      {"$ ", "F\x82", false},
      {"!$", "F\x82", true},
  };
  for (const auto& c : cases) {
    // A fresh list for each case, so that no condition of an earlier case stays in it.
    query::ConditionList list = query::ConditionList::For(table);
    list.Set(1, c.op, c.value);
    EXPECT_EQ(query::ConditionTest(list, table).Matches(record), c.holds) << c.op << c.value;
  }
}

}  // namespace
}  // namespace tabulon::dbf
