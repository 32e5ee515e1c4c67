#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "terminal/tmux_pane.h"

namespace tabulon::terminal_testing {
namespace {

using tabulon::testing::ReadFileBytes;
using tabulon::testing::TempDir;

// The condition dialog: PAID = the value, Esc begins; the pass finds the 29 paid orders.
void PaidIsTrue(TmuxPane& pane, const std::string& value) {
  ASSERT_TRUE(pane.WaitForText("Field      OP Value")) << pane.Screen();
  pane.SendKeys({"Down", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(pane.WaitForText("Operator:")) << pane.Screen();
  pane.SendKeys({"E"});
  ASSERT_TRUE(pane.WaitForText("PAID Equal")) << pane.Screen();
  pane.SendText(value);
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("PAID       =  T")) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("Done ! - Found  29")) << pane.Screen();
}

// The sample table (a copy in the pane's directory) past its "No Matching Index" question,
// in the browser at record 1 of `records`.
void OpenBrowser(TmuxPane& pane, const std::string& firstField, const std::string& records) {
  ASSERT_TRUE(pane.WaitForText("No Matching Index")) << pane.Screen();
  pane.SendKeys({"N"});
  ASSERT_TRUE(pane.WaitForText(firstField)) << pane.Screen();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("1/" + records + " Active")) << pane.Screen();
}

// The bundled orders table: 36 records (ORDNO N 6, CUSTNO N 6, ORDDATE D 8, AMOUNT N 10.2,
// PAID L 1), 29 of them paid; only record 3 holds the amount 983.92.
TEST(TerminalQuery, CountsByAConditionSearchesForATextAndExtracts) {
  TempDir dir;
  std::filesystem::copy_file(std::string(TABULON_SOURCE_DIR) + "/examples/ORDERS.DBF",
                             dir / "ORDERS.DBF");
  const std::string table = dir / "ORDERS.DBF";
  const std::string before = ReadFileBytes(table);

  TmuxPane pane(ProgramInShell(dir.path(), "TERM=tmux-256color", "ORDERS.DBF"));
  OpenBrowser(pane, "ORDNO", "36");
  if (HasFatalFailure()) return;

  // Alt-C, Count, PAID = T, Esc begins
  pane.SendKeys({"M-c"});
  ASSERT_TRUE(pane.WaitForText("Action:")) << pane.Screen();
  pane.SendKeys({"Enter"});
  PaidIsTrue(pane, "t");
  ASSERT_TRUE(pane.WaitUntil([&](const std::string&) {
    return pane.Row(25).rfind("1/36 Active", 0) == 0;
  })) << pane.Screen();

  // Alt-S finds the amount in record 3; the status line shows the text
  pane.SendKeys({"M-s"});
  ASSERT_TRUE(pane.WaitForText("Search For:")) << pane.Screen();
  pane.SendText("983.92");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitUntil([&](const std::string&) {
    const std::string row = pane.Row(25);
    return row.rfind("3/36 Active", 0) == 0 && row.find("Search: 983.92") != std::string::npos;
  })) << pane.Screen();
  EXPECT_EQ(ReadFileBytes(table), before);

  // Alt-E into PAID.DBF with the same condition: a table of the 29 paid orders
  pane.SendKeys({"M-e"});
  ASSERT_TRUE(pane.WaitForText("Specify .DBF or File:")) << pane.Screen();
  pane.SendText("PAID");
  pane.SendKeys({"Enter"});
  PaidIsTrue(pane, "T");
  const std::string paid = ReadFileBytes(dir / "PAID.DBF");
  const size_t headerLength = static_cast<unsigned char>(before[8]) |
                              static_cast<size_t>(static_cast<unsigned char>(before[9])) << 8;
  const size_t recordLength = static_cast<unsigned char>(before[10]) |
                              static_cast<size_t>(static_cast<unsigned char>(before[11])) << 8;
  ASSERT_EQ(paid.size(), headerLength + 29 * recordLength + 1);
  // the header area as the table stores it, counting 29 records; 0x1A after them
  EXPECT_EQ(paid.substr(0, 4) + paid.substr(8, headerLength - 8),
            before.substr(0, 4) + before.substr(8, headerLength - 8));
  EXPECT_EQ(paid[4], 29);
  EXPECT_EQ(paid.back(), '\x1A');
  for (size_t r = 0; r < 29; ++r)
    EXPECT_EQ(paid[headerLength + r * recordLength + recordLength - 1], 'T');
  EXPECT_EQ(ReadFileBytes(table), before);

  // Esc leaves the browser; the directory is read again and lists the new table too
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForFrame("2 DBFs")) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("status=0"), std::string::npos) << pane.Screen();
}

// Five customers owe more than 1000: BALANCE (N 10.2) compares as a number with the typed
// value, however it is padded.
TEST(TerminalQuery, CountsByANumberAsTyped) {
  TempDir dir;
  for (const char* name : {"CUSTOMER.DBF", "CUSTOMER.DBT"})
    std::filesystem::copy_file(std::string(TABULON_SOURCE_DIR) + "/examples/" + name, dir / name);
  TmuxPane pane(ProgramInShell(dir.path(), "TERM=tmux-256color", "CUSTOMER.DBF"));
  OpenBrowser(pane, "BALANCE", "16");
  if (HasFatalFailure()) return;
  pane.SendKeys({"M-c"});
  ASSERT_TRUE(pane.WaitForText("Action:")) << pane.Screen();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Field      OP Value")) << pane.Screen();
  pane.SendKeys({"Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(pane.WaitForText("Operator:")) << pane.Screen();
  pane.SendKeys({"G"});
  ASSERT_TRUE(pane.WaitForText("BALANCE Greater")) << pane.Screen();
  pane.SendText("1000");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("BALANCE    >  1000")) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("Done ! - Found  5")) << pane.Screen();
}

}  // namespace
}  // namespace tabulon::terminal_testing
