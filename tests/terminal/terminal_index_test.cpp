#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "terminal/tmux_pane.h"

namespace tabulon::terminal_testing {
namespace {

using tabulon::testing::ReadFileBytes;
using tabulon::testing::TempDir;

bool RowHas(TmuxPane& pane, int row, const std::string& text) {
  return pane.WaitUntil(
      [&](const std::string&) { return pane.Row(row).find(text) != std::string::npos; });
}

// The golden table and its NTX index on CUSTNO: an edit of the key is said and marked, and
// a rebuild on the Structure screen clears the mark.
TEST(TerminalIndex, AnEditedKeyIsSaidAndMarkedAndReindexClearsIt) {
  TempDir dir;
  const std::string fixtures = std::string(TABULON_SOURCE_DIR) + "/tests/index/fixtures/";
  for (const char* name : {"CUST.DBF", "CUST.NTX"})
    std::filesystem::copy_file(fixtures + name, dir / name);
  const std::string ntx = ReadFileBytes(dir / "CUST.NTX");

  TmuxPane pane(ProgramInShell(dir.path(), "TERM=tmux-256color", "CUST.DBF"));
  ASSERT_TRUE(RowHas(pane, 25, "300 Records")) << pane.Screen();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(RowHas(pane, 25, "1/300 Active")) << pane.Screen();
  EXPECT_EQ(pane.Row(25).find(" Index Stale"), std::string::npos) << pane.Screen();

  // a new first character of CUSTNO in record 1
  pane.SendText("9");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(RowHas(pane, 25, "CUST.NTX Now Out Of Step - Reindex On Structure Screen"))
      << pane.Screen();
  ASSERT_TRUE(RowHas(pane, 25, " Index Stale")) << pane.Screen();
  EXPECT_TRUE(RowHas(pane, 25, "1/300 Active")) << pane.Screen();

  // back on the Structure screen, Alt-R on the index line
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(RowHas(pane, 25, "300 Records")) << pane.Screen();
  pane.SendKeys({"End", "M-r"});
  ASSERT_TRUE(pane.WaitForText("CUST.NTX Reindexed - Old Index Kept As CUST.NTX.BAK"))
      << pane.Screen();
  EXPECT_EQ(ReadFileBytes(dir / "CUST.NTX.BAK"), ntx);
  EXPECT_NE(ReadFileBytes(dir / "CUST.NTX"), ntx);

  // the browser again: no mark
  pane.SendKeys({"Home", "Enter"});
  ASSERT_TRUE(RowHas(pane, 25, "1/300 Active")) << pane.Screen();
  EXPECT_EQ(pane.Row(25).find(" Index Stale"), std::string::npos) << pane.Screen();

  pane.SendKeys({"Escape"});
  ASSERT_TRUE(RowHas(pane, 25, "300 Records")) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("status=0"), std::string::npos) << pane.Screen();
}

}  // namespace
}  // namespace tabulon::terminal_testing
