#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf/format.h"
#include "platform/key_codes.h"
#include "support/real_world.h"
#include "support/scenario.h"
#include "support/temp_dir.h"

namespace tabulon::testing {
namespace {

// The database container's tables, copied with everything beside them.
void CopyFoxproDatabase(const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(RealWorldDir() + "foxprodb/"))
    dir.Write(entry.path().filename().string(), ReadFileBytes(entry.path().string()));
}

std::vector<std::string> MarkedFields(const dbf::Table& table) {
  std::vector<std::string> names;
  for (int i = 1; i <= table.fieldCount(); ++i)
    if (table.field(i).keyField()) names.push_back(dbf::FieldName(table, i));
  return names;
}

// Their CDX tags key on the container's long names: CONTACT_TYPE_ID is the table's
// CONTACT_TY.
TEST(IndexLines, CompoundIndexesOfAContainersTablesMatchByTheLongNames) {
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  struct Case {
    const char* table;
    const char* line;
    std::vector<std::string> marked;
  };
  const std::vector<Case> cases = {
      {"contacts.dbf", ">contacts.CDX", {"CONTACT_ID", "CONTACT_TY"}},
      // CONTACT_T2 is CONTACT_TYPE, a part of the key's name
      {"types.dbf", ">types.CDX", {"CONTACT_TY", "CONTACT_T2"}},
      {"calls.dbf", ">calls.CDX", {"CALL_ID", "CONTACT_ID"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    Scenario s;
    CopyFoxproDatabase(s.dir);
    ASSERT_FALSE(s.Run(s.dir / c.table, {KeyEnd}));  // the last line in view
    EXPECT_TRUE(s.ScreenShows(c.line));
    EXPECT_FALSE(s.ScreenShows("No Matching Index"));
    EXPECT_EQ(MarkedFields(s.session.table), c.marked);
  }
}

}  // namespace
}  // namespace tabulon::testing
