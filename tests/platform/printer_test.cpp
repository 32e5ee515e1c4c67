/*
 * Runs SpoolerPrinter against small scripts and system programs, so that real child processes,
 * pipes and signals are at work. A job passes through BeginJob, Write and EndJob; the command's
 * exit status counts only at EndJob, and the files a script leaves behind show what reached it.
 * Descriptor counts taken before and after show that no pipe end stays open. The last test covers
 * how the command line is chosen from the environment.
 */
#include "platform/printer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "support/temp_dir.h"

namespace tabulon::platform {
namespace {

using testing::TempDir;

// A spooler that keeps its arguments in DIR/args and its standard input in the file
// named by its first argument.
void WriteScript(const TempDir& dir, const std::string& name, const std::string& body) {
  dir.Write(name, "#!/bin/sh\n" + body);
  ::chmod((dir / name).c_str(), 0755);
}

void WriteSpooler(const TempDir& dir) {
  // Each argument is written with a bar behind it, so "spool out -d draft" leaves "out|-d|draft|"
  // in args and shows exactly where the command line was split.
  WriteScript(dir, "spool", "printf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\ncat > \"$1\"\n");
}

int OpenDescriptors() {
  int count = 0;
  // The iterator's own descriptor is counted as well, so only the difference between two counts
  // means anything.
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A printout as the output layer hands it over: UTF-8 box characters, CR LF, a form feed,
// and a NUL that must pass unchanged.
const std::string Printout =
    "\xE2\x94\x8C\xE2\x94\x80 ORDERS \xE2\x94\x80\xE2\x94\x90\r\n"
    "No.  Name\r\n"
    "   1 M\xC3\xBCller\r\n" +
    std::string(1, '\0') + "\r\n\f";

TEST(SpoolerPrinter, JobReachesTheCommandsInputByteForByte) {
  TempDir dir;
  WriteSpooler(dir);
  int before = OpenDescriptors();
  SpoolerPrinter printer(dir / "spool" + " " + (dir / "out"));

  ASSERT_TRUE(printer.Ready());
  ASSERT_EQ(printer.BeginJob(), PrintResult::Printed);
  // The cut falls inside the word ORDERS, after "ORD"; the two writes must join with nothing
  // between them.
  EXPECT_TRUE(printer.Write(Printout.substr(0, 10)));
  EXPECT_TRUE(printer.Write(Printout.substr(10)));
  EXPECT_EQ(printer.EndJob(), PrintResult::Printed);
  EXPECT_EQ(dir.Read("out"), Printout);

  // each job is a run of its own
  ASSERT_EQ(printer.BeginJob(), PrintResult::Printed);
  EXPECT_TRUE(printer.Write("second\r\n\f"));
  EXPECT_EQ(printer.EndJob(), PrintResult::Printed);
  EXPECT_EQ(dir.Read("out"), "second\r\n\f");

  EXPECT_EQ(OpenDescriptors(), before);
  // Once EndJob has run there is no job, and both calls must report failure.
  EXPECT_FALSE(printer.Write("no job open"));
  EXPECT_EQ(printer.EndJob(), PrintResult::Failed);
}

TEST(SpoolerPrinter, CommandLineIsSplitAtBlanksAndNeverGoesThroughAShell) {
  TempDir dir;
  WriteSpooler(dir);
  struct Case {
    std::string tail;
    std::string args;
  };
  // the spooler's path comes first; ';' and '$' reach it as they stand
  const std::vector<Case> cases = {
      {" -d  draft", "-d|draft|"},
      {"\t-o\tx=1  ", "-o|x=1|"},
      {" ;touch " + (dir / "injected") + " $HOME", ";touch|" + (dir / "injected") + "|$HOME|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("tail: \"" + c.tail + "\"");
    SpoolerPrinter printer("  " + (dir / "spool") + " " + (dir / "out") + c.tail);
    ASSERT_EQ(printer.BeginJob(), PrintResult::Printed);
    printer.Write("x");
    EXPECT_EQ(printer.EndJob(), PrintResult::Printed);
    EXPECT_EQ(dir.Read("args"), (dir / "out") + "|" + c.args);
    EXPECT_EQ(dir.Read("out"), "x");
  }
  // A shell would have ended the command at the semicolon and run touch, which would have created
  // this file.
  EXPECT_FALSE(dir.Exists("injected"));
}

TEST(SpoolerPrinter, ProgramWithoutSlashIsLookedUpOnPath) {
  TempDir dir;
  SpoolerPrinter printer("dd of=" + (dir / "out") + " status=none");
  ASSERT_TRUE(printer.Ready());
  ASSERT_EQ(printer.BeginJob(), PrintResult::Printed);
  printer.Write(Printout);
  EXPECT_EQ(printer.EndJob(), PrintResult::Printed);
  EXPECT_EQ(dir.Read("out"), Printout);
}

TEST(SpoolerPrinter, NotReadyWhenTheProgramCannotBeFound) {
  TempDir dir;
  dir.Write("plain", "#!/bin/sh\ncat > /dev/null\n");
  ::chmod((dir / "plain").c_str(), 0644);
  int before = OpenDescriptors();
  // The cases are a name not on PATH, a missing file, a file without execute permission, a
  // directory, and two command lines without any word.
  const std::vector<std::string> commandLines = {
      "tabulon-no-such-spooler -d x", dir / "missing", dir / "plain", dir.path() + "/", "", " \t "};
  for (const auto& commandLine : commandLines) {
    SCOPED_TRACE("command line: \"" + commandLine + "\"");
    SpoolerPrinter printer(commandLine);
    EXPECT_FALSE(printer.Ready());
    EXPECT_EQ(printer.BeginJob(), PrintResult::NotReady);
    EXPECT_FALSE(printer.Write("x"));
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(SpoolerPrinter, FailedWhenTheCommandFailsOrStopsReading) {
  TempDir dir;
  // This script reads everything and then exits with 3, so all writes succeed and only EndJob can
  // report the failure; "quit" leaves without reading.
  WriteScript(dir, "refuse", "cat > /dev/null\nexit 3\n");
  WriteScript(dir, "quit", "exit 0\n");
  struct sigaction before {};
  ::sigaction(SIGPIPE, nullptr, &before);
  int descriptors = OpenDescriptors();

  SpoolerPrinter refusing(dir / "refuse");
  ASSERT_EQ(refusing.BeginJob(), PrintResult::Printed);
  EXPECT_TRUE(refusing.Write(Printout));
  EXPECT_EQ(refusing.EndJob(), PrintResult::Failed);

  // a reader that is gone: the write fails instead of raising SIGPIPE, and no SIGPIPE is
  // left pending or blocked afterwards
  SpoolerPrinter quitting(dir / "quit");
  ASSERT_EQ(quitting.BeginJob(), PrintResult::Printed);
  // Up to 64 pages of 64 KiB, 4 MiB in all, are far more than a pipe holds by default, so a write
  // must meet the closed end even if the first ones fit into the buffer.
  const std::string page(64 * 1024, 'x');
  bool accepted = true;
  for (int i = 0; i < 64 && accepted; ++i) accepted = quitting.Write(page);
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(quitting.Write("after the failure"));
  // The script itself exits with 0, so the failure comes from the broken write.
  EXPECT_EQ(quitting.EndJob(), PrintResult::Failed);

  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  sigset_t mask;
  // With a null set the call changes nothing and only reads the current mask.
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGPIPE));
  struct sigaction after {};
  ::sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST(SpoolerPrinter, DestroyingItEndsTheOpenJob) {
  TempDir dir;
  WriteSpooler(dir);
  int before = OpenDescriptors();
  {
    // No EndJob follows: the end of this block destroys the printer with its job still open.
    SpoolerPrinter printer(dir / "spool" + " " + (dir / "out"));
    ASSERT_EQ(printer.BeginJob(), PrintResult::Printed);
    printer.Write("half a page");
  }
  // the child was waited for, so its output is complete now
  EXPECT_EQ(dir.Read("out"), "half a page");
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(PrinterCommandLine, TabulonPrinterElseLp) {
  struct Case {
    const char* value;
    const char* expected;
  };
  // An unset, an empty and a blank value all fall back to lp; any other is kept whole, options
  // included.
  const std::vector<Case> cases = {
      {nullptr, "lp"}, {"", "lp"}, {"  \t", "lp"}, {"lpr -P office", "lpr -P office"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    RecordingProcesses processes;
    if (c.value) processes.environment["TABULON_PRINTER"] = c.value;
    EXPECT_EQ(PrinterCommandLine(processes), c.expected);
  }
}

}  // namespace
}  // namespace tabulon::platform
