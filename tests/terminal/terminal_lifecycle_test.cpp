/*
 * Checks what the program leaves behind when it ends by a signal, a refusal or Esc: its exit
 * status, the terminal's modes and screen, and its child processes. Most tests run it under a
 * shell in a tmux pane, wait for known text before going on, and read the status and the saved
 * stty files once "ready$" shows that the shell is back. The refusal tests run it as a plain child
 * and read its output instead. For the editor tests WithEditor writes a script that becomes the
 * program's child, RunEditorFromStructureScreen brings the program to where it runs, and the
 * script reports through files in the temporary directory.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "terminal/tmux_pane.h"

namespace tabulon::terminal_testing {
namespace {

using tabulon::testing::NameTable;
using tabulon::testing::ReadFileBytes;
using tabulon::testing::TempDir;

struct SignalCase {
  int signal;
  // Also the last part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside SignalCase;
// without it a failure would print the struct's raw bytes.
void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminalSignals, RestoreTheTerminalAndEndWith128PlusTheSignal) {
  TempDir dir;
  dir.Write("ALPHA.DBF", NameTable({"one"}).Bytes());
  dir.Write("BETA.DBF", NameTable({"two"}).Bytes());
  TmuxPane pane(ProgramInShell(dir.path(), "TERM=tmux-256color", ""));
  // The signal must wait for the drawn screen: before that there might be no changed terminal to
  // restore.
  ASSERT_TRUE(pane.WaitForFrame("2 DBFs")) << pane.Screen();
  std::vector<int> children = ChildProcesses(pane.PanePid());
  ASSERT_EQ(children.size(), 1u) << "the program should be the shell's only child";

  // Sent to the program alone, so that the shell lives on to report the status.
  ASSERT_EQ(::kill(children[0], GetParam().signal), 0);
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
  // The shell's way of reporting a death by signal: SIGTERM (15) gives 143, SIGINT (2) gives 130.
  EXPECT_NE(pane.Screen().find("status=" + std::to_string(128 + GetParam().signal)),
            std::string::npos)
      << pane.Screen();
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1");
  // Two flags in one answer: "00" means that cursor keys and keypad are both back in normal mode.
  EXPECT_EQ(pane.Format("#{keypad_cursor_flag}#{keypad_flag}"), "00");
  std::string before = ReadFileBytes(dir / "stty.before");
  // An unreadable file reads as empty, so without this check two missing files would compare
  // equal.
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(ReadFileBytes(dir / "stty.after"), before);
}

// The default action of these signals ends a process. SIGKILL cannot be caught, so nothing could
// be restored after it; a test of its own below covers what becomes of the child.
INSTANTIATE_TEST_SUITE_P(
    Signals, TerminalSignals,
    ::testing::Values(SignalCase{SIGTERM, "SIGTERM"}, SignalCase{SIGHUP, "SIGHUP"},
                      SignalCase{SIGINT, "SIGINT"}, SignalCase{SIGQUIT, "SIGQUIT"},
                      SignalCase{SIGUSR1, "SIGUSR1"}, SignalCase{SIGUSR2, "SIGUSR2"},
                      SignalCase{SIGALRM, "SIGALRM"}, SignalCase{SIGPIPE, "SIGPIPE"},
                      SignalCase{SIGXCPU, "SIGXCPU"}, SignalCase{SIGXFSZ, "SIGXFSZ"},
                      SignalCase{SIGVTALRM, "SIGVTALRM"}, SignalCase{SIGPROF, "SIGPROF"},
                      SignalCase{SIGPOLL, "SIGPOLL"}, SignalCase{SIGRTMIN, "SIGRTMIN"},
                      // a crash restores, then dies of its signal
                      SignalCase{SIGSEGV, "SIGSEGV"}, SignalCase{SIGABRT, "SIGABRT"}),
    [](const ::testing::TestParamInfo<SignalCase>& signal) {
      return std::string(signal.param.name);
    });

struct RefusalCase {
  // Arguments for env: "-u TERM" removes the variable while "TERM=" leaves it empty, and both must
  // give the same message.
  const char* environment;
  const char* why;  // part of the message
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.environment;
}

class TerminalRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TerminalRefusal, TerminalWithoutCursorAddressingIsRefusedBeforeAnythingIsDrawn) {
  TempDir dir;
  dir.Write("ALPHA.DBF", NameTable({"one"}).Bytes());
  std::vector<std::string> argv = Words(std::string("/usr/bin/env ") + GetParam().environment);
  // Added after the splitting, so the directory's path stays one argument.
  argv.insert(argv.end(), {TABULON_PROGRAM, dir.path()});
  const testing::ChildRun run = testing::RunChild(argv);
  // Joined because the test does not mind which stream carries the message. The child has no
  // terminal here, so TERM is judged even without one.
  const std::string out = run.out + run.err;
  EXPECT_EQ(run.status, 1) << out;
  EXPECT_NE(out.find(GetParam().why), std::string::npos) << out;
  EXPECT_NE(out.find("needs a full-screen terminal of at least 80 x 25"), std::string::npos) << out;
  // Terminal control sequences start with the escape byte, so its absence shows that the screen
  // was not touched.
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "escape sequences were sent: " << out;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalRefusal,
    ::testing::Values(RefusalCase{"TERM=dumb", "\"dumb\" cannot place the cursor"},
                      RefusalCase{"-u TERM", "TERM is not set"},
                      RefusalCase{"TERM=", "TERM is not set"},
                      RefusalCase{"TERM=no-such-terminal", "\"no-such-terminal\" is not known"}));

// Two tables in dir and an editor script of the body's shell commands; the command line
// that starts the program there with the script as its editor.
std::string WithEditor(TempDir& dir, const std::string& body) {
  dir.Write("ALPHA.DBF", NameTable({"one"}).Bytes());
  dir.Write("BETA.DBF", NameTable({"two"}).Bytes());
  const std::string editor = dir / "editor.sh";
  dir.Write("editor.sh", "#!/bin/sh\n" + body);
  ::chmod(editor.c_str(), 0755);
  // No argument is passed, so the program starts on the list of both tables, the "2 DBFs" the
  // callers wait for.
  return ProgramInShell(dir.path(), "TERM=tmux-256color TABULON_ZEPHO=" + editor, "");
}

// Starts the program on two tables, opens ALPHA's Structure screen and runs the editor
// there (F5) until it shows "editor on ALPHA.DBF".
void RunEditorFromStructureScreen(TmuxPane& pane) {
  // A failed ASSERT leaves only this function, so callers test HasFailure() before they go on.
  ASSERT_TRUE(pane.WaitForFrame("2 DBFs")) << pane.Screen();
  pane.SendKeys({"Enter"});
  // ALPHA.DBF has no index, so a question comes first; Esc dismisses it and leads to the Structure
  // screen.
  ASSERT_TRUE(pane.WaitForText("No Matching Index")) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("Edit Hdr")) << pane.Screen();
  pane.SendKeys({"F5"});
  ASSERT_TRUE(pane.WaitForText("editor on ALPHA.DBF")) << pane.Screen();
}

// A process that has ended; a zombie whose parent has not yet reaped it counts as ended.
bool Ended(int pid) {
  // Signal 0 sends nothing and only asks whether the process can be signalled.
  if (::kill(pid, 0) != 0) return true;
  std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  // The state letter follows the command name, which is in parentheses and may itself hold blanks
  // or a ")", hence the search from the end. In "412 (sh) Z 1" the last ")" is at 7 and the state
  // at 9.
  size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'Z';
}

struct ChildCase {
  const char* name;
  // With trap '' TERM the shell ignores SIGTERM, and the sleep it starts inherits that, so neither
  // ends on the signal alone.
  const char* prologue;  // shell commands the editor starts with
};

void PrintTo(const ChildCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalChildOnSignal : public ::testing::TestWithParam<ChildCase> {};

TEST_P(TerminalChildOnSignal, EndsTheChildAndItsChildrenThenRestoresTheTerminal) {
  TempDir dir;
  // the sleeper in the background is in the editor's process group, not waited for by it
  TmuxPane pane(WithEditor(dir, std::string(GetParam().prologue) + "\necho $$ > " +
                                    (dir / "editor.pid") + "\nsleep 30 &\necho $! > " +
                                    (dir / "sleeper.pid") + "\necho \"editor on $1\"\nwait\n"));
  RunEditorFromStructureScreen(pane);
  if (HasFailure()) return;
  std::vector<int> children = ChildProcesses(pane.PanePid());
  ASSERT_EQ(children.size(), 1u) << "the program should be the shell's only child";
  // Both pid files are complete by now: the script writes them before it prints the line waited
  // for above.
  int editorPid = std::stoi(ReadFileBytes(dir / "editor.pid"));
  int sleeperPid = std::stoi(ReadFileBytes(dir / "sleeper.pid"));

  // Goes to the program's pid, not to a process group, so the end of editor and sleeper is the
  // program's doing.
  ASSERT_EQ(::kill(children[0], SIGTERM), 0);
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("status=143"), std::string::npos) << pane.Screen();
  // Asked once, without waiting: both must be gone by the time the shell is back.
  EXPECT_TRUE(Ended(editorPid));
  EXPECT_TRUE(Ended(sleeperPid));
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1");
  std::string before = ReadFileBytes(dir / "stty.before");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(ReadFileBytes(dir / "stty.after"), before);
  // the shell after the program has the terminal: what is typed reaches it
  pane.SendText("echo typed-$((6*7))");
  pane.SendKeys({"Enter"});
  // The typed line itself shows $((6*7)), so 42 can only come from a shell that read and ran it.
  EXPECT_TRUE(pane.WaitForText("typed-42")) << pane.Screen();
}

INSTANTIATE_TEST_SUITE_P(Children, TerminalChildOnSignal,
                         ::testing::Values(ChildCase{"EndsOnTheSignal", ""},
                                           // killed after the grace the program gives it
                                           ChildCase{"IgnoresTheSignal", "trap '' TERM"}),
                         [](const ::testing::TestParamInfo<ChildCase>& c) {
                           return std::string(c.param.name);
                         });

// SIGKILL leaves the program no moment to end its child: the system ends it, whatever
// signals the child ignores, so that it does not keep the terminal.
TEST(TerminalChildProgram, EndsWhenTheProgramIsKilledOutright) {
  TempDir dir;
  TmuxPane pane(WithEditor(dir, "trap '' HUP INT TERM\necho $$ > " + (dir / "editor.pid") +
                                    "\necho \"editor on $1\"\nwhile :; do read line; done\n"));
  // The script's loop goes on even when read fails, so losing its input would not end it either.
  RunEditorFromStructureScreen(pane);
  if (HasFailure()) return;
  std::vector<int> children = ChildProcesses(pane.PanePid());
  ASSERT_EQ(children.size(), 1u) << "the program should be the shell's only child";
  const int editorPid = std::stoi(ReadFileBytes(dir / "editor.pid"));

  ASSERT_EQ(::kill(children[0], SIGKILL), 0);
  // Polled, unlike the check after SIGTERM, because the killed program cannot wait for its child
  // and the end may come a moment later.
  EXPECT_TRUE(pane.WaitUntil([&](const std::string&) { return Ended(editorPid); }))
      << "the editor outlived the program";
}

TEST(TerminalChildProgram, CtrlZThereDoesNotLeaveTheChildStopped) {
  TempDir dir;
  TmuxPane pane(WithEditor(dir, "echo \"editor on $1\"\nread line\necho \"got $line\"\n"));
  RunEditorFromStructureScreen(pane);
  if (HasFailure()) return;

  // no shell with job control could continue the program here, so the child goes on
  pane.SendKeys({"C-z"});
  // A stopped script would leave this line unread. Its read has to return before the script can
  // end and the list can come back.
  pane.SendText("more");
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForFrame("2 DBFs")) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("status=0"), std::string::npos) << pane.Screen();
}

TEST(TerminalChildProgram, GetsTheTerminalAndCtrlCThereEndsOnlyTheChild) {
  TempDir dir;
  TmuxPane pane(WithEditor(
      dir, "echo \"editor on $1\"\nstty -g > " + (dir / "stty.child") + "\nread line\n"));
  ASSERT_TRUE(pane.WaitForFrame("2 DBFs")) << pane.Screen();
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("No Matching Index")) << pane.Screen();
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("Edit Hdr")) << pane.Screen();

  // Edit Hdr runs the editor on the table with the terminal handed over
  pane.SendKeys({"F5"});
  ASSERT_TRUE(pane.WaitForText("editor on ALPHA.DBF")) << pane.Screen();
  // The program has left the alternate screen and shows the cursor while its child runs.
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1");
  // The script prints its line before it runs stty, so the file may still be missing or empty at
  // this point.
  ASSERT_TRUE(pane.WaitUntil(
      [&](const std::string&) { return !ReadFileBytes(dir / "stty.child").empty(); }));
  EXPECT_EQ(ReadFileBytes(dir / "stty.child"), ReadFileBytes(dir / "stty.before"))
      << "the child gets the terminal in the modes it had before the program took it";

  // Ctrl-C in the child's terminal reaches the whole process group
  pane.SendKeys({"C-c"});
  // The program outlives the Ctrl-C that ends its child, and goes back to the list of tables
  // rather than to the Structure screen.
  ASSERT_TRUE(pane.WaitForFrame("2 DBFs")) << pane.Screen();
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");
  EXPECT_EQ(pane.Screen().find("editor on"), std::string::npos)
      << "the screen is drawn whole again\n"
      << pane.Screen();
  // A result of 0 means that the row begins with the text, since the search is held to position 0.
  EXPECT_EQ(pane.Row(25).rfind("TABULON", 0), 0u) << pane.Screen();

  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("ready$")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("status=0"), std::string::npos) << pane.Screen();
  // Compared again at the end, since the terminal has by now been handed over and taken back once
  // more.
  EXPECT_EQ(ReadFileBytes(dir / "stty.after"), ReadFileBytes(dir / "stty.before"));
}

}  // namespace
}  // namespace tabulon::terminal_testing
