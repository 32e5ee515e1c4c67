/*
 * Runs real programs through Child and RunChild to pin down argument passing, environment, working
 * directory, separate outputs, and how exits, failed starts, signals and timeouts are reported.
 */
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/temp_dir.h"

namespace tabulon::testing {
namespace {

TEST(ChildProcess, RunsAnArgumentVectorAndKeepsBothOutputsApart) {
  TempDir dir("child");
  // a shell only as the program under run: the arguments reach it unsplit
  const ChildRun run = RunChild(
      {"sh", "-c", "pwd; printf '%s|' \"$1\" \"$KEPT\"; echo oops >&2; exit 3", "sh", "a b;c"},
      {.directory = dir.path(), .environment = {"KEPT=value"}});
  EXPECT_TRUE(run.started);
  EXPECT_EQ(run.status, 3) << Describe(run);
  // pwd ends its line itself; printf repeats its format for each argument, so the two values give
  // "a b;c|" and "value|".
  EXPECT_EQ(run.out, dir.path() + "\na b;c|value|");
  EXPECT_EQ(run.err, "oops\n");
}

TEST(ChildProcess, OnlyTheGivenEnvironmentWhenAsked) {
  const ChildRun run =
      RunChild({"/usr/bin/env"}, {.environment = {"ONLY=1"}, .onlyThisEnvironment = true});
  EXPECT_EQ(run.out, "ONLY=1\n") << Describe(run);
}

TEST(ChildProcess, EndedAnswersWithoutWaitingAndKeepsTheOutput) {
  // Standard input is /dev/null, so read fails at once and the shell goes on to echo, whose status
  // 0 becomes the exit status.
  Child child({"sh", "-c", "read line; echo done"});
  std::optional<ChildRun> run;
  while (!(run = child.Ended())) {
  }
  EXPECT_EQ(run->status, 0) << Describe(*run);
  EXPECT_EQ(run->out, "done\n");
}

TEST(ChildProcess, AProgramThatIsNotThereIsNotStarted) {
  const ChildRun run = RunChild({"/nonexistent/program"});
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.status, -1);
}

TEST(ChildProcess, ASignalOrTheTimeoutEndsIt) {
  Child killed({"sleep", "30"});
  killed.Kill(SIGTERM);
  const ChildRun ended = killed.Wait();
  EXPECT_EQ(ended.status, -1);
  EXPECT_EQ(ended.signal, SIGTERM);

  // the grandchild keeps the output open: the timeout must not wait for it
  const ChildRun hung = RunChild({"sh", "-c", "sleep 3 & exec sleep 30"}, {.timeoutSeconds = 1});
  EXPECT_TRUE(hung.timedOut) << Describe(hung);
  EXPECT_EQ(hung.status, -1);
  // exec turns the shell itself into the long sleep, so the kill hits that process. The 3-second
  // sleep outlives the 1-second timeout and still holds the pipes.
  EXPECT_EQ(hung.signal, SIGKILL);
}

}  // namespace
}  // namespace tabulon::testing
