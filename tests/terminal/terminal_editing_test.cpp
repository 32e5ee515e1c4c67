#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "terminal/tmux_pane.h"

namespace tabulon::terminal_testing {
namespace {

using tabulon::testing::ReadFileBytes;
using tabulon::testing::TableBuilder;
using tabulon::testing::TempDir;

// The bundled products table: header 129 bytes, records of 318 (flag, PRODNO C 8, DESCR C
// 300, PRICE N 9); DESCR starts at byte 10 of a record.
constexpr size_t HeaderLength = 129;
constexpr size_t DescrStart = HeaderLength + 9;

TEST(TerminalEditing, AFieldWiderThanTheScreenIsEditedAtByte100AndAtItsEnd) {
  TempDir dir;
  for (const char* name : {"PRODUCTS.DBF", "PRODUCTS.IDX"})
    std::filesystem::copy_file(std::string(TABULON_SOURCE_DIR) + "/examples/" + name, dir / name);
  const std::string table = dir / "PRODUCTS.DBF";
  const std::string before = ReadFileBytes(table);

  TmuxPane pane(ProgramInShell(dir.path(), "TERM=tmux-256color", "PRODUCTS.DBF"));
  ASSERT_TRUE(pane.WaitForText("DESCR")) << pane.Screen();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("1/8 Active")) << pane.Screen();
  // DESCR fills the form's second band; the mark at its right edge says more follows
  pane.SendKeys({"Tab"});
  ASSERT_TRUE(pane.WaitUntil([&](const std::string&) { return pane.Row(4).ends_with("\u00bb"); }))
      << pane.Screen();

  // Enter, the cursor to byte 100, Q: the editor scrolls, the file gets Q at byte 100
  pane.SendKeys({"Enter"});
  pane.SendKeysAtOnce(std::vector<std::string>(99, "Right"));
  pane.SendText("Q");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitUntil([&](const std::string&) {
    return ReadFileBytes(table)[DescrStart + 99] == 'Q';
  })) << pane.Screen();
  std::string expected = before;
  expected[DescrStart + 99] = 'Q';
  EXPECT_EQ(ReadFileBytes(table), expected);

  // back onto DESCR: End reaches the field's last byte, number 300
  pane.SendKeys({"BTab"});
  pane.SendKeys({"Enter", "End"});
  pane.SendText("Z");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitUntil([&](const std::string&) {
    return ReadFileBytes(table)[DescrStart + 299] == 'Z';
  })) << pane.Screen();
  expected[DescrStart + 299] = 'Z';
  EXPECT_EQ(ReadFileBytes(table), expected);

  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("DESCR")) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("status=0"), std::string::npos) << pane.Screen();
}

// A character CP437 cannot show is shown as itself where the terminal can: a wide one over
// the cells of its first two bytes, its third byte's cell with the continuation mark.
TEST(TerminalEditing, WideCharactersOfAUtf8TableShowAsThemselves) {
  TempDir dir;
  TableBuilder b;
  b.AddField("NAME", 'C', 20);
  b.AddRecord({"\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC"});  // 東京タワー
  dir.Write("TOWER.DBF", b.Bytes());
  dir.Write("TOWER.cpg", "UTF-8");

  TmuxPane pane(ProgramInShell(dir.path(), "TERM=tmux-256color", "TOWER.DBF"));
  ASSERT_TRUE(pane.WaitForText("No Matching Index")) << pane.Screen();
  pane.SendKeys({"N"});
  ASSERT_TRUE(pane.WaitForText("NAME")) << pane.Screen();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("1/1 Active")) << pane.Screen();
  EXPECT_TRUE(pane.WaitUntil([&](const std::string&) {
    return pane.Row(2).starts_with(
        "\u2502\u6771\u00b7\u4eac\u00b7\u30bf\u00b7\u30ef\u00b7\u30fc"
        "\u00b7     ");
  })) << pane.Screen();

  // Esc leaves the browser; the lone table is loaded again, with its question
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("No Matching Index")) << pane.Screen();
  pane.SendKeys({"N"});
  ASSERT_TRUE(pane.WaitUntil([](const std::string& s) {
    return s.find("No Matching Index") == std::string::npos && s.find("NAME") != std::string::npos;
  })) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
}

}  // namespace
}  // namespace tabulon::terminal_testing
