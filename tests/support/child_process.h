#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tabulon::testing {

// Where a child's standard output and standard error go. Its standard input is /dev/null,
// unless it runs on a terminal of its own.
enum class ChildOutput {
  Capture,  // into ChildRun::out and ChildRun::err
  Discard,  // to /dev/null
  Inherit,  // where this process writes
};

struct ChildOptions {
  ChildOutput output = ChildOutput::Capture;
  std::string directory = {};  // where the child starts; empty: where this process is
  // "NAME=value" over this process's environment, replacing a variable of the same name
  std::vector<std::string> environment = {};
  // The child's environment is `environment` alone, nothing of this process's.
  bool onlyThisEnvironment = false;
  // The device of a pseudo-terminal's slave side: the child runs in a session of its own
  // with it as controlling terminal, standard input, output and error; `output` is unused.
  std::string terminal = {};
  // A child still running after this many seconds is killed, so that a hang fails instead
  // of holding the run up; 0 waits as long as it takes.
  int timeoutSeconds = 60;
};

// How a child ended.
struct ChildRun {
  bool started = false;  // false: it could not be started (no such program, ...)
  int status = -1;       // the exit status; -1 when it did not exit by itself
  int signal = 0;        // the signal that ended it; 0 when it exited
  bool timedOut = false;
  std::string out;
  std::string err;
  // From wait4. A spawned child shares this process's memory until its exec, and the
  // kernel keeps the higher of the two peaks: a ru_maxrss near this process's own size
  // means "no more than that".
  rusage usage{};

  long peakRssKb() const { return usage.ru_maxrss; }
};

// The exit status or signal and both outputs, for a failure message.
std::string Describe(const ChildRun& run);

// A program run as a child process: argv[0] (as it stands when it holds a "/", else looked
// up on PATH) with the rest as its arguments, never through a shell.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
  // A child still running is killed and reaped.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Kill(int signal = SIGKILL);
  // Collects the captured output until the child closes it, then waits for it to end,
  // killing it at the timeout.
  ChildRun Wait();
  // Without waiting: the run once the child has ended, nullopt while it runs.
  std::optional<ChildRun> Ended();

 private:
  // Reads what the pipes hold within waitMs (-1: until something comes), closing a pipe at
  // its end; the bytes read.
  size_t Collect(int waitMs);
  void Reaped(int rawStatus, const rusage& usage);
  void ClosePipes();

  pid_t pid_ = -1;
  bool reaped_ = false;
  int out_ = -1;
  int err_ = -1;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  ChildRun run_;
};

// Starts the child and waits for it to end.
ChildRun RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace tabulon::testing
