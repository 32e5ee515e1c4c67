#pragma once

#include <string>
#include <vector>

namespace tabulon::platform {

enum class RunResult { Finished, NotFound, Failed };

// Child programs. The caller hands the terminal over (Console::Suspend) around a run.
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

}  // namespace tabulon::platform
