/*
 * Checks which key expressions count as made of a table's fields, and that MarkKeyFields flags the
 * fields such a key uses. The tables are built in memory by TableOf, and a key is judged by its
 * text and the field names alone, with no index file involved.
 */
#include "index/matching_index.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dbf/format.h"

namespace tabulon::index {
namespace {

dbf::Table TableOf(const std::vector<std::string>& names) {
  dbf::Table table;
  for (const std::string& name : names) {
    dbf::FieldDescriptor field;
    // A name fills at most the first 11 bytes of the descriptor; the type follows at byte 11 and
    // the length stands at byte 16.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 11), field.bytes.begin());
    field.bytes[11] = 'C';
    field.bytes[16] = 10;
    table.fields.push_back(field);
  }
  return table;
}

TEST(KeyUsesTableFields, LongNamesOfADatabaseContainerCountInCapitals) {
  dbf::Table table = TableOf({"CONTACT_ID", "CONTACT_TY", "NAME"});
  // Position 0 is unused: CONTACT_TY is field 2, so its long name stands at position 2. The names
  // are in lower case here, yet the key has to spell them in capitals to match.
  const std::vector<std::string> longNames = {"", "contact_id", "contact_type_id", "name"};
  EXPECT_TRUE(KeyUsesTableFields(table, "CONTACT_TYPE_ID", longNames));
  EXPECT_TRUE(KeyUsesTableFields(table, "UPPER(NAME)+CONTACT_TYPE_ID", longNames));
  EXPECT_FALSE(KeyUsesTableFields(table, "CONTACT_TYPE_ID"));
  EXPECT_FALSE(KeyUsesTableFields(table, "contact_type_id", longNames));
  EXPECT_TRUE(MarkKeyFields(table, "CONTACT_TYPE_ID", longNames));
  // CONTACT_ID begins like the key's field but must stay unmarked.
  EXPECT_FALSE(table.field(1).keyField());
  EXPECT_TRUE(table.field(2).keyField());
}

// Names must agree in full and in case: NAM and NAMES both fail against NAME, and CITY fails
// against city.
TEST(KeyUsesTableFields, EveryTermMustBeAFieldName) {
  const dbf::Table table = TableOf({"NAME", "HIRED", "PRICE", "ORDNO", "city"});
  struct Case {
    const char* key;
    bool uses;
  } cases[] = {
      {"UPPER(NAME)+DTOS(HIRED)", true},
      {"ORDNO", true},
      {"SUBSTR(NAME", true},        // an unclosed call still leaves the name
      {"UPPER(TRIM(NAME))", true},  // up to the last "(", then before the first ")"
      {"+NAME++ORDNO+", true},      // empty terms are skipped
      {"city", true},               // byte for byte, as stored
      {"STR(PRICE,10,2)", false},   // leaves PRICE,10,2
      {"NAME ", false},
      {" NAME", false},
      {"NAME+ZIP", false},
      {"NAM", false},
      {"NAMES", false},
      {"CITY", false},
      {"", false},
      {"+", false},  // no term at all names no field
      {"++", false},
      {"()", false},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyUsesTableFields(table, c.key), c.uses) << c.key;
  EXPECT_FALSE(KeyUsesTableFields(dbf::Table{}, "NAME"));
}

}  // namespace
}  // namespace tabulon::index
