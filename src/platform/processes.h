#pragma once

#include <string>
#include <vector>

namespace tabulon::platform {

enum class RunResult { Finished, NotFound, Failed };

// The program's file as exec would find it (a name with "/" as it stands, else looked up
// on PATH, an empty entry being the current directory): a regular file that may be run.
// Empty when there is none.
std::string FindProgram(const std::string& program);

// Child programs. The caller hands the terminal over (Console::Suspend) around a run.
// The real child runs in a process group of its own that holds the terminal's foreground
// while it runs, so Ctrl-C and Ctrl-\ typed there reach the child only.
class Processes {
 public:
  virtual ~Processes() = default;
  // The command interpreter: SHELL, else /bin/sh, interactive; waits for it to end.
  virtual RunResult RunShell() = 0;
  // A program with its arguments, never through a shell, looked up on PATH; waits for it.
  virtual RunResult RunProgram(const std::string& program,
                               const std::vector<std::string>& arguments) = 0;
  // An environment variable, empty when unset.
  virtual std::string Environment(const std::string& name) const = 0;
};

// The real thing: fork and exec.
class SystemProcesses : public Processes {
 public:
  RunResult RunShell() override;
  RunResult RunProgram(const std::string& program,
                       const std::vector<std::string>& arguments) override;
  std::string Environment(const std::string& name) const override;
};

// For a signal handler about to end the program: the child program running now, if any,
// gets the same signal (its whole process group) and a second or so to end before it is
// killed; then the terminal's foreground is taken back. Async-signal-safe. False when no
// child was running.
bool EndRunningChild(int signal) noexcept;

}  // namespace tabulon::platform
