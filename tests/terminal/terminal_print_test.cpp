/*
 * Runs the real program in a tmux pane, prints a table's list view to a file, and checks both the
 * file's layout and that the table's bytes stay as they were. Each key is sent only after the
 * screen shows that the step before it has finished, so the order of waits and keys matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "terminal/tmux_pane.h"

namespace tabulon::terminal_testing {
namespace {

using tabulon::testing::ReadFileBytes;
using tabulon::testing::TempDir;

// Splits at each CR LF and drops the pairs. The text must end with one: "a\r\nb\r\n" leaves start
// at 6, the text's size, while a last line without its CR LF leaves start short of the size and
// fails the expectation. A bare LF stays inside its line.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << text;
  return lines;
}

// The list view's printout to a file from the real program: UTF-8 box characters, CR LF,
// every record of the table in two strips that hold every field, each strip ended by a
// form feed; and the table itself untouched.
TEST(TerminalPrint, F9ToAFileFromTheBrowser) {
  TempDir dir;
  for (const char* name : {"CUSTOMER.DBF", "CUSTOMER.NTX"})
    std::filesystem::copy_file(std::string(TABULON_SOURCE_DIR) + "/examples/" + name, dir / name);
  // Taken before the program starts, as the reference for the comparison at the end.
  const std::string table = ReadFileBytes(dir / "CUSTOMER.DBF");

  TmuxPane pane(ProgramInShell(dir.path(), "TERM=tmux-256color", "CUSTOMER.DBF"));
  ASSERT_TRUE(pane.WaitForText(">CUSTOMER.NTX")) << pane.Screen();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("1/16 Active")) << pane.Screen();
  pane.SendKeys({"F3"});
  ASSERT_TRUE(pane.WaitUntil([](const std::string& s) {
    return s.rfind("\u250CCUSTNO\u252CNAME", 0) == 0;
  })) << pane.Screen();

  pane.SendKeys({"F9"});
  ASSERT_TRUE(pane.WaitForText("Send To:")) << pane.Screen();
  pane.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(pane.WaitForText("File:")) << pane.Screen();
  pane.SendText("list out.txt");
  pane.SendKeys({"Enter"});
  const std::string out = dir / "list out.txt";
  // The file can be seen half written, so this polls its bytes and ignores the screen: both form
  // feeds and the closing CR LF must be there before the lines are split.
  ASSERT_TRUE(pane.WaitUntil([&](const std::string&) {
    const std::string printed = ReadFileBytes(out);
    return std::count(printed.begin(), printed.end(), '\f') == 2 &&
           printed.compare(printed.size() - 3, 3, "\f\r\n") == 0;
  })) << pane.Screen();

  const std::vector<std::string> lines = CrLfLines(ReadFileBytes(out));
  // Per strip: title, column heads, 16 records, bottom border and form feed, so 20 lines and 40 in
  // all.
  ASSERT_EQ(lines.size(), 2 * (1u + 1 + 16 + 1 + 1));
  const char* firstNames[] = {"CUSTNO\u252CNAME", "SINCE\u2500\u2500\u2500\u252CACTIVE"};
  for (size_t s = 0; s < 2; ++s) {
    const size_t at = 20 * s;
    EXPECT_EQ(lines[at].rfind("CUSTOMER.DBF  ", 0), 0u) << lines[at];
    EXPECT_EQ(lines[at + 1].rfind(std::string("\u250C") + firstNames[s], 0), 0u) << lines[at + 1];
    for (size_t i = at + 2; i < at + 18; ++i)
      EXPECT_EQ(lines[i].rfind("\u2502", 0), 0u) << lines[i];
    EXPECT_EQ(lines[at + 18].rfind("\u2514", 0), 0u) << lines[at + 18];
    EXPECT_EQ(lines[at + 19], "\f");
  }

  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText(">CUSTOMER.NTX")) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("status=0"), std::string::npos) << pane.Screen();
  EXPECT_EQ(ReadFileBytes(dir / "CUSTOMER.DBF"), table);
}

}  // namespace
}  // namespace tabulon::terminal_testing
