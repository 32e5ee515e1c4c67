#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

#include "support/child_process.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "terminal/tmux_pane.h"

namespace tabulon::terminal_testing {
namespace {

using tabulon::testing::NameTable;
using tabulon::testing::TempDir;

constexpr const char* NotATerminal = "tabulon: standard input and output must be a terminal\n";

struct CommandLineCase {
  const char* arguments;
  int status;
  const char* out;  // the whole of standard output, as a regular expression
  const char* err;  // the whole of standard error
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
  *os << "tabulon " << c.arguments;
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// Without a terminal: standard input from /dev/null, standard output and error into pipes.
// The runner's timeout only keeps a program that would wait from holding up the suite.
TEST_P(CommandLine, AnswersWithoutATerminal) {
  TempDir dir;
  dir.Write("ALPHA.DBF", NameTable({"one"}).Bytes());
  std::vector<std::string> argv = Words(GetParam().arguments);
  argv.insert(argv.begin(), TABULON_PROGRAM);
  const testing::ChildRun run =
      testing::RunChild(argv, {.directory = dir.path(), .environment = {"TERM=xterm-256color"}});
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_TRUE(std::regex_match(run.out, std::regex(GetParam().out))) << run.out;
  EXPECT_EQ(run.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    ::testing::Values(
        CommandLineCase{"--help", 0,
                        "TABULON [^\n]*tables[\\s\\S]*tabulon /data/cust.dbf,25 [\\s\\S]*"
                        "--version[\\s\\S]*F1 lists every command\\.\n",
                        ""},
        CommandLineCase{"--version", 0, "tabulon [0-9]+\\.[0-9]+\\.[0-9]+\n", ""},
        CommandLineCase{"", 1, "", NotATerminal}, CommandLineCase{".", 1, "", NotATerminal},
        // only the sole argument is a switch; here it is part of a path
        CommandLineCase{"--help .", 1, "", NotATerminal},
        CommandLineCase{"--version --help", 1, "", NotATerminal}));

// Standard input is the terminal, standard output a file, as in "tabulon > list".
TEST(CommandLineOnTerminal, OutputIntoAFileIsRefusedAndTheTerminalLeftAsItWas) {
  TempDir dir;
  dir.Write("ALPHA.DBF", NameTable({"one"}).Bytes());
  TmuxPane pane(ProgramInShell(dir.path(), "TERM=tmux-256color", ". >out.txt 2>err.txt"));
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("status=1"), std::string::npos) << pane.Screen();
  EXPECT_EQ(dir.Read("out.txt"), "");
  EXPECT_EQ(dir.Read("err.txt"), NotATerminal);
  EXPECT_EQ(dir.Read("stty.after"), dir.Read("stty.before"));
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
}

}  // namespace
}  // namespace tabulon::terminal_testing
