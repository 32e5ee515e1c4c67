#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/processes.h"

extern char** environ;

namespace tabulon::platform {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Writes all of bytes to fd. A reader that has gone away makes this fail with EPIPE
// instead of raising SIGPIPE: the signal is blocked in this thread for the write and a
// SIGPIPE the write raised is taken out of the pending set, so the program's own
// handling of the signal stays as it was.
bool WriteAll(int fd, std::string_view bytes) {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;
  sigset_t previousMask;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previousMask);

  bool ok = true;
  bool brokenPipe = false;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      brokenPipe = errno == EPIPE;
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }

  if (brokenPipe && !wasPending) {
    const timespec noWait{};
    while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  return ok;
}

bool WaitSucceeded(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string PrinterCommandLine(const Processes& processes) {
  std::string configured = processes.Environment("TABULON_PRINTER");
  for (char c : configured) {
    if (!IsBlank(c)) return configured;
  }
  return "lp";
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < commandLine.size()) {
    while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
    size_t start = i;
    while (i < commandLine.size() && !IsBlank(commandLine[i])) ++i;
    if (i > start) words.emplace_back(commandLine.substr(start, i - start));
  }
  return words;
}

SpoolerPrinter::~SpoolerPrinter() {
  if (pipe_ >= 0) EndJob();
}

bool SpoolerPrinter::Ready() const {
  std::vector<std::string> words = SplitCommandLine(commandLine_);
  return !words.empty() && !FindProgram(words[0]).empty();
}

PrintResult SpoolerPrinter::BeginJob() {
  if (pipe_ >= 0) return PrintResult::Failed;
  std::vector<std::string> words = SplitCommandLine(commandLine_);
  if (words.empty()) return PrintResult::NotReady;
  std::string program = FindProgram(words[0]);
  if (program.empty()) return PrintResult::NotReady;

  // both ends close on exec, so no other child inherits them; the child gets the read
  // end as its standard input through dup2, which clears that flag on the copy
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) < 0) return PrintResult::Failed;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  pid_t child = -1;
  int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[0]);
  if (error != 0) {
    ::close(ends[1]);
    return PrintResult::Failed;
  }
  pipe_ = ends[1];
  child_ = child;
  failed_ = false;
  return PrintResult::Printed;
}

bool SpoolerPrinter::Write(std::string_view bytes) {
  if (pipe_ < 0 || failed_) return false;
  if (!WriteAll(pipe_, bytes)) failed_ = true;
  return !failed_;
}

PrintResult SpoolerPrinter::EndJob() {
  if (pipe_ < 0) return PrintResult::Failed;
  // closing the write end is the end of the printout for the child
  ::close(pipe_);
  pipe_ = -1;
  bool childOk = WaitSucceeded(child_);
  child_ = -1;
  return childOk && !failed_ ? PrintResult::Printed : PrintResult::Failed;
}

}  // namespace tabulon::platform
