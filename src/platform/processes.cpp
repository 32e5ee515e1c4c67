#include "platform/processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tabulon::platform {

namespace {

bool OnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

RunResult Run(const std::string& program, const std::vector<std::string>& arguments) {
  if (program.empty() || !OnPath(program)) return RunResult::NotFound;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return RunResult::Failed;
  if (pid == 0) {
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return RunResult::Failed;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return RunResult::NotFound;
  return RunResult::Finished;
}

}  // namespace

RunResult SystemProcesses::RunShell() {
  std::string shell = Environment("SHELL");
  if (shell.empty()) shell = "/bin/sh";
  return Run(shell, {});
}

RunResult SystemProcesses::RunProgram(const std::string& program,
                                      const std::vector<std::string>& arguments) {
  return Run(program, arguments);
}

std::string SystemProcesses::Environment(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

}  // namespace tabulon::platform
