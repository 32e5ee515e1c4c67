/*
 * Runs scripted keys against an orders table and its index, reaching the browser through the
 * Structure screen or straight from the command line. The tests then check what the screen,
 * session or file holds. An expected file is a fresh build of the same table with only the edited
 * bytes patched.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/key_codes.h"
#include "support/scenario.h"
#include "support/table_builder.h"

namespace tabulon::testing {
namespace {

TableBuilder Orders() {
  TableBuilder b;
  b.AddField("ORDNO", 'N', 6).AddField("NAME", 'C', 10);
  b.AddRecord({"     1", "SMITH"}).AddRecord({"     2", "JONES"}).EndMarker();
  return b;
}

TEST(BrowserScenario, EnterOnAFieldLineBrowsesAndEditsTheTable) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  // Structure screen, Enter on the first field line; in the browser Tab to NAME, type over
  // it, PgDn to the next record.
  ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {KeyEnter, KeyTab, 'B', 'R', KeyEnter, KeyPgDn}));
  EXPECT_EQ(s.Text(25).substr(0, 11), "2/2 Active ");
  EXPECT_EQ(s.session.browser.currentRecord, 2);
  std::string expected = Orders().Bytes();
  // 7 skips the deletion flag and the 6 bytes of ORDNO, so SMITH becomes BRITH.
  expected.replace(static_cast<size_t>(Orders().headerLength()) + 7, 2, "BR");
  EXPECT_EQ(s.dir.Read("ORDERS.DBF"), expected);
  // The keys ran out inside the browser, so nothing has closed the table yet.
  EXPECT_TRUE(s.session.table.handle.IsOpen());
}

TEST(BrowserScenario, KeyFieldFoundByTheIndexWarnsBeforeEditing) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {KeyEnter, '9', KeyEnter, KeyEsc}));
  EXPECT_TRUE(s.Shown("Key!"));
  std::string expected = Orders().Bytes();
  // 1 skips only the deletion flag: the first blank of ORDNO becomes 9 and the other five bytes
  // stay.
  expected[static_cast<size_t>(Orders().headerLength()) + 1] = '9';
  EXPECT_EQ(s.dir.Read("ORDERS.DBF"), expected);
  // Esc ended the browser and closed the table.
  EXPECT_FALSE(s.session.table.handle.IsOpen());
}

TEST(BrowserScenario, StartRecordOnTheCommandLineOpensTheBrowserThere) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  // The number after the comma is the start record; with no keys the run ends at its first wait.
  ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF,2", {}));
  EXPECT_EQ(s.Text(25).substr(0, 11), "2/2 Active ");
}

}  // namespace
}  // namespace tabulon::testing
