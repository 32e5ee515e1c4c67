#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "terminal/tmux_pane.h"

namespace tabulon::terminal_testing {
namespace {

using tabulon::testing::ReadFileBytes;
using tabulon::testing::TempDir;

// The bundled customer table: header 257 bytes, records of 86 (flag, CUSTNO N 6, NAME C 30, ...).
constexpr size_t HeaderLength = 257;
constexpr size_t RecordLength = 86;

std::string HighHexDigits(const std::string& bytes) {
  std::string digits;
  for (unsigned char c : bytes) digits += "0123456789ABCDEF"[c >> 4];
  return digits;
}

TEST(TerminalBrowser, SwitchesViewsEditsDeletesAndShowsBytesInTheFile) {
  TempDir dir;
  for (const char* name : {"CUSTOMER.DBF", "CUSTOMER.NTX"})
    std::filesystem::copy_file(std::string(TABULON_SOURCE_DIR) + "/examples/" + name, dir / name);
  const std::string table = dir / "CUSTOMER.DBF";
  const std::string before = ReadFileBytes(table);
  ASSERT_GT(before.size(), HeaderLength + 2 * RecordLength);

  TmuxPane pane(ProgramInShell(dir.path(), "TERM=tmux-256color", "CUSTOMER.DBF"));
  ASSERT_TRUE(pane.WaitForText(">CUSTOMER.NTX")) << pane.Screen();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("1/16 Active")) << pane.Screen();  // the field view

  pane.SendKeys({"F3"});
  ASSERT_TRUE(pane.WaitUntil([](const std::string& s) {
    return s.rfind("\u250CCUSTNO\u252CNAME", 0) == 0;
  })) << pane.Screen();

  // a typed character replaces the first byte of the current field; Enter writes the record
  pane.SendText("9");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitUntil([&](const std::string&) {
    return ReadFileBytes(table)[HeaderLength + 1] == '9';
  })) << pane.Screen();
  std::string edited = ReadFileBytes(table);
  EXPECT_EQ(edited.substr(HeaderLength + 2), before.substr(HeaderLength + 2));
  EXPECT_EQ(edited.substr(0, HeaderLength + 1), before.substr(0, HeaderLength + 1));

  // Del marks record 1 and moves down to record 2
  pane.SendKeys({"DC"});
  ASSERT_TRUE(pane.WaitUntil([&](const std::string&) {
    return ReadFileBytes(table)[HeaderLength] == '*';
  })) << pane.Screen();
  EXPECT_TRUE(pane.WaitUntil([&](const std::string&) { return pane.Row(2).rfind("*", 0) == 0; }))
      << pane.Screen();

  // Alt-H over record 2's name: its characters with their hexadecimal digits beneath
  const std::string name2 = before.substr(HeaderLength + RecordLength + 7, 30);
  pane.SendKeys({"M-h"});
  ASSERT_TRUE(pane.WaitForText(HighHexDigits(name2))) << pane.Screen();
  pane.SendKeys({"Space"});
  ASSERT_TRUE(pane.WaitUntil([&](const std::string& s) {
    return s.find(HighHexDigits(name2)) == std::string::npos;
  })) << pane.Screen();

  // Esc leaves the browser; the lone table's Structure screen follows, and Esc there ends
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText(">CUSTOMER.NTX")) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("status=0"), std::string::npos) << pane.Screen();

  std::string after = ReadFileBytes(table);
  ASSERT_EQ(after.size(), before.size());
  size_t changed = 0;
  for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
  EXPECT_EQ(changed, 2u);  // the edited byte and the deletion flag, nothing else
}

}  // namespace
}  // namespace tabulon::terminal_testing
