#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "terminal/tmux_pane.h"

namespace tabulon::terminal_testing {
namespace {

using tabulon::testing::ReadFileBytes;
using tabulon::testing::TempDir;

// The bundled table whose header counts 12 records while the file holds 10: header 161
// bytes, records of 30 (flag, INVNO N 6, CUSTNO N 6, INVDATE D 8, TOTAL N 9.2).
constexpr size_t HeaderLength = 161;
constexpr size_t RecordLength = 30;

TEST(TerminalSafeEditing, KeysTypedDuringAMessageCountAndCtrlZUndoesAnEdit) {
  TempDir dir;
  std::filesystem::copy_file(std::string(TABULON_SOURCE_DIR) + "/examples/SHORTED.DBF",
                             dir / "SHORTED.DBF");
  const std::string table = dir / "SHORTED.DBF";
  const std::string before = ReadFileBytes(table);

  TmuxPane pane(ProgramInShell(dir.path(), "TERM=tmux-256color", "SHORTED.DBF"));
  // the file size check at load, then the question for a table without index
  ASSERT_TRUE(pane.WaitForText("SHORTED.DBF Header= 12, Actual= 10")) << pane.Screen();
  ASSERT_TRUE(pane.WaitForText("No Matching Index")) << pane.Screen();
  pane.SendKeys({"N"});
  ASSERT_TRUE(pane.WaitForText("INVNO")) << pane.Screen();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("1/12 Active")) << pane.Screen();

  // the list view cannot read record 11; Alt-G 5 Enter typed while that message stands
  // goes to record 5, and nothing is typed into a field
  pane.SendKeys({"F3"});
  ASSERT_TRUE(pane.WaitForText("Read Error On Record #:  11")) << pane.Screen();
  pane.SendKeysAtOnce({"M-g", "5", "Enter"});
  ASSERT_TRUE(pane.WaitUntil([&](const std::string&) {
    return pane.Row(25).rfind("5/12 ", 0) == 0;
  })) << pane.Screen();
  EXPECT_EQ(ReadFileBytes(table), before);

  // an edit of record 5, then Ctrl-Z: the file is byte for byte as it was
  pane.SendText("9");
  pane.SendKeys({"Enter"});
  const size_t invno5 = HeaderLength + 4 * RecordLength + 1;
  ASSERT_TRUE(pane.WaitUntil([&](const std::string&) {
    return ReadFileBytes(table)[invno5] == '9';
  })) << pane.Screen();
  pane.SendKeys({"C-z"});
  ASSERT_TRUE(pane.WaitUntil([&](const std::string&) { return ReadFileBytes(table) == before; }))
      << pane.Screen();
  EXPECT_TRUE(pane.WaitUntil([&](const std::string&) {
    return pane.Row(25).rfind("Undone: Record #: 5, INVNO", 0) == 0;
  })) << pane.Screen();

  // Esc leaves the browser; the lone table is loaded again, with its question, and Esc
  // on its Structure screen ends the program
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("No Matching Index")) << pane.Screen();
  pane.SendKeys({"N"});
  ASSERT_TRUE(pane.WaitUntil([](const std::string& s) {
    return s.find("No Matching Index") == std::string::npos && s.find("TOTAL") != std::string::npos;
  })) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("status=0"), std::string::npos) << pane.Screen();
  EXPECT_EQ(ReadFileBytes(table), before);
}

}  // namespace
}  // namespace tabulon::terminal_testing
