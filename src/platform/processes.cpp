#include "platform/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace tabulon::platform {

namespace {

// access alone lets a directory pass: its search permission is its X bit
bool Runnable(const std::string& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(file.c_str(), X_OK) == 0;
}

// The child being waited for, which is also its process group; 0 when none runs. The
// signal handlers read these.
std::atomic<pid_t> runningChild{0};
std::atomic<bool> foregroundHandedOver{false};
static_assert(std::atomic<pid_t>::is_always_lock_free);

constexpr int TerminalFd = STDIN_FILENO;

// Only this process's foreground may be handed on; a program started in the background
// keeps its child in the background too.
bool HoldsForeground() {
  return ::isatty(TerminalFd) && ::tcgetpgrp(TerminalFd) == ::getpgrp();
}

// Called with every signal blocked: a process outside the foreground group may then
// change it without being stopped by SIGTTOU.
void TakeForegroundBack() noexcept {
  if (foregroundHandedOver.exchange(false)) ::tcsetpgrp(TerminalFd, ::getpgrp());
}

// Ctrl-Z in the child stops its group alone, which would leave this process waiting and
// the terminal with a stopped program. So the program stops with it, for a shell with job
// control to take the terminal; continued, it hands the terminal back and continues the
// child. Where nobody could continue the program (its process group is orphaned) the
// system discards the stop and the child simply goes on.
void StopWithChild(pid_t child, bool handOver, const sigset_t& runMask) {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
  TakeForegroundBack();
  // curses' own handler for SIGTSTP would redraw the screen on being continued
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  struct sigaction previousStop {};
  ::sigaction(SIGTSTP, &stop, &previousStop);
  sigset_t stopOnly;
  sigemptyset(&stopOnly);
  sigaddset(&stopOnly, SIGTSTP);
  // raised while held, it takes effect (or is discarded) the moment it is let through
  ::raise(SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &stopOnly, nullptr);
  ::pthread_sigmask(SIG_BLOCK, &stopOnly, nullptr);
  ::sigaction(SIGTSTP, &previousStop, nullptr);
  // continued in the background ("bg"), the program leaves the terminal to the shell
  if (handOver && HoldsForeground() && ::tcsetpgrp(TerminalFd, child) == 0) {
    foregroundHandedOver = true;
  }
  ::kill(-child, SIGCONT);
  ::pthread_sigmask(SIG_SETMASK, &runMask, nullptr);
}

RunResult Run(const std::string& program, const std::vector<std::string>& arguments) {
  if (FindProgram(program).empty()) return RunResult::NotFound;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Every signal is held until the child is recorded, so an ending signal cannot leave it
  // behind; the child holds them until its exec.
  sigset_t all;
  sigfillset(&all);
  sigset_t runMask;
  ::pthread_sigmask(SIG_BLOCK, &all, &runMask);
  const bool handOver = HoldsForeground();
  // The child reports a failed exec as its errno through this pipe; a successful exec
  // closes it unread. So a program that ends with 127 by itself is no failed start.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::pthread_sigmask(SIG_SETMASK, &runMask, nullptr);
    return RunResult::Failed;
  }
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    // a program killed outright (SIGKILL) cannot end its child: the system does, so that
    // no editor is left holding the terminal, even one that ignores the usual signals; a
    // parent already gone leaves no one to wait
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    // both sides set the group and the foreground, so neither depends on which runs first
    ::setpgid(0, 0);
    if (handOver) ::tcsetpgrp(TerminalFd, ::getpid());
    ::pthread_sigmask(SIG_SETMASK, &runMask, nullptr);
    ::execvp(program.c_str(), argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    ::pthread_sigmask(SIG_SETMASK, &runMask, nullptr);
    return RunResult::Failed;
  }
  ::setpgid(pid, pid);
  if (handOver && ::tcsetpgrp(TerminalFd, pid) == 0) foregroundHandedOver = true;
  runningChild = pid;
  ::pthread_sigmask(SIG_SETMASK, &runMask, nullptr);

  // nothing to read: the exec succeeded (or the child ended before it, by a signal)
  int execError = 0;
  ssize_t got = 0;
  while ((got = ::read(report[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  const bool started = got != static_cast<ssize_t>(sizeof execError);

  RunResult result = RunResult::Finished;
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      result = RunResult::Failed;
      break;
    }
    if (!WIFSTOPPED(status)) break;
    StopWithChild(pid, handOver, runMask);
  }

  ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
  runningChild = 0;
  TakeForegroundBack();
  ::pthread_sigmask(SIG_SETMASK, &runMask, nullptr);
  if (!started) return execError == ENOENT ? RunResult::NotFound : RunResult::Failed;
  return result;
}

void SleepBriefly() noexcept {
  struct timespec pause {};
  pause.tv_nsec = 10 * 1000 * 1000;
  ::nanosleep(&pause, nullptr);
}

}  // namespace

std::string FindProgram(const std::string& program) {
  if (program.empty()) return "";
  if (program.find('/') != std::string::npos) {
    return Runnable(program) ? program : "";
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // an empty entry in PATH means the current directory
    std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    std::string candidate = dir + "/" + program;
    if (Runnable(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

RunResult SystemProcesses::RunShell() {
  std::string shell = Environment("SHELL");
  if (shell.empty()) shell = "/bin/sh";
  return Run(shell, {});
}

RunResult SystemProcesses::RunProgram(const std::string& program,
                                      const std::vector<std::string>& arguments) {
  return Run(program, arguments);
}

bool EndRunningChild(int signal) noexcept {
  const pid_t child = runningChild.exchange(0);
  if (child <= 0) return false;
  ::kill(-child, signal);
  // a stopped child would not act on the signal before it is continued
  ::kill(-child, SIGCONT);
  // the child's own children are in its group too; the group is gone when kill finds none
  bool reaped = false;
  bool groupGone = false;
  for (int i = 0; i < 100 && !groupGone; ++i) {
    if (!reaped) {
      pid_t r = ::waitpid(child, nullptr, WNOHANG);
      reaped = r == child || (r < 0 && errno == ECHILD);
    }
    groupGone = reaped && ::kill(-child, 0) < 0 && errno == ESRCH;
    if (!groupGone) SleepBriefly();
  }
  if (!groupGone) ::kill(-child, SIGKILL);
  while (!reaped && ::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  TakeForegroundBack();
  return true;
}

std::string SystemProcesses::Environment(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

}  // namespace tabulon::platform
