/*
 * Runs the program on copies of the bundled example files and follows two searches: one for a text
 * in the records of all tables, stepped through hit by hit, and one that starts at a field and
 * writes a new value into it. Both share one pane and build on the state left by the steps before,
 * so the order of the keys matters. The changed table is then compared byte by byte with its
 * former content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "terminal/tmux_pane.h"

namespace tabulon::terminal_testing {
namespace {

using tabulon::testing::ReadFileBytes;
using tabulon::testing::TempDir;

// The text must begin the row: a search anywhere in the screen for "1/36 Active" would also accept
// "31/36 Active".
bool RowStartsWith(TmuxPane& pane, int row, const std::string& text) {
  return pane.WaitUntil([&](const std::string&) { return pane.Row(row).rfind(text, 0) == 0; });
}

// The bundled tables hold 1001 in CUSTOMER record 1, ORDERS records 1, 16 and 31 and
// SHORTED record 1. ORDERS has 29 paid orders of 36 (PAID L 1, the last byte of its
// records of 32 bytes after a header of 193).
TEST(TerminalSearchAll, F5StepsThroughTheHitsAndF3WritesAFieldValue) {
  TempDir dir;
  // The "5 DBFs" and the five hits expected below depend on the content of this directory, so a
  // table added there can change both.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(TABULON_SOURCE_DIR) + "/examples"))
    if (entry.path().extension() != ".md")
      std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());

  TmuxPane pane(ProgramInShell(dir.path(), "TERM=tmux-256color", ""));
  ASSERT_TRUE(pane.WaitForText("5 DBFs")) << pane.Screen();
  pane.SendKeys({"F5"});
  ASSERT_TRUE(pane.WaitForText("Search All DBF Records For:")) << pane.Screen();
  pane.SendText("1001");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText(" 5 Found!")) << pane.Screen();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(RowStartsWith(pane, 25, "1/16 Active")) << pane.Screen();
  // The first hit, in CUSTOMER, is already open; these are the other four, three in ORDERS and one
  // in SHORTED.
  for (const char* status : {"1/36 Active", "16/36 Active", "31/36 Active", "1/12 Active"}) {
    pane.SendKeys({"C-NPage"});
    ASSERT_TRUE(RowStartsWith(pane, 25, status)) << status << "\n" << pane.Screen();
  }
  // at the last hit Ctrl-PgDn opens it again; Ctrl-PgUp goes back
  pane.SendKeys({"C-NPage"});
  // The status line reads 1/12 before and after this key, so only the word "End" shows that the
  // key was handled.
  ASSERT_TRUE(pane.WaitForText("End")) << pane.Screen();
  ASSERT_TRUE(RowStartsWith(pane, 25, "1/12 Active")) << pane.Screen();
  pane.SendKeys({"C-PPage"});
  ASSERT_TRUE(RowStartsWith(pane, 25, "31/36 Active")) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("5 DBFs")) << pane.Screen();

  // ORDERS, its field PAID, F3: "F" in every record of this table
  const std::string orders = dir / "ORDERS.DBF";
  const std::string before = ReadFileBytes(orders);
  // Home makes the two Downs count from the top of the list, whatever row the bar was on.
  pane.SendKeys({"Home", "Down", "Down", "Enter"});
  ASSERT_TRUE(pane.WaitForText("PAID")) << pane.Screen();
  // Four Downs lead from the first field, ORDNO, to the fifth, PAID.
  pane.SendKeys({"Down", "Down", "Down", "Down", "F3"});
  ASSERT_TRUE(pane.WaitForText("Search For:")) << pane.Screen();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Set To:")) << pane.Screen();
  pane.SendText("F");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Scope Of Change:")) << pane.Screen();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText(" 1 Found!, 29 Fields Modified - Hit A Key To Continue"))
      << pane.Screen();
  const std::string after = ReadFileBytes(orders);
  ASSERT_EQ(after.size(), before.size());
  for (size_t at = 0; at < after.size(); ++at) {
    // PAID is byte 31 of each record: the first is at 193 + 31 = 224, the last at 193 + 35 * 32 +
    // 31 = 1344. Bytes from 1345 on lie after the records and must be unchanged, like the header.
    const bool paid = at >= 193 && (at - 193) % 32 == 31 && at < 193 + 36 * 32;
    EXPECT_EQ(after[at], paid ? 'F' : before[at]) << "offset " << at;
  }
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("PAID       L    1")) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("5 DBFs")) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("status=0"), std::string::npos) << pane.Screen();
}

}  // namespace
}  // namespace tabulon::terminal_testing
