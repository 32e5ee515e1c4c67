/*
 * Starts a program with posix_spawnp and follows it to its end, gathering output, exit status and
 * resource usage in one ChildRun. The constructor spawns and keeps the read ends of the pipes;
 * after that either Wait blocks until the end or repeated calls of Ended poll for it. Both read
 * through Collect while the child runs, because a full pipe would block it, and both record the
 * result through Reaped. Once reaped_ is set the pid is no longer signalled or waited for, and
 * later calls return the stored run.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <thread>

extern char** environ;

namespace tabulon::testing {

namespace {

std::string_view NameOf(std::string_view variable) {
  // Without a "=" find gives npos and the whole string is the name.
  return variable.substr(0, variable.find('='));
}

std::vector<std::string> EnvironmentFor(const ChildOptions& options) {
  std::vector<std::string> variables;
  if (!options.onlyThisEnvironment) {
    for (char** variable = environ; *variable != nullptr; ++variable) {
      // Whole names are compared: a given "PATH=/x" drops the inherited "PATH=/bin" but leaves
      // "PATHEXT=1".
      bool replaced = false;
      for (const std::string& given : options.environment)
        replaced = replaced || NameOf(given) == NameOf(*variable);
      if (!replaced) variables.emplace_back(*variable);
    }
  }
  variables.insert(variables.end(), options.environment.begin(), options.environment.end());
  return variables;
}

// Owns the spawn attributes and file actions for the one call that uses them.
struct SpawnSetup {
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

}  // namespace

std::string Describe(const ChildRun& run) {
  // The timeout is tested before the signal, since a child killed at the timeout normally has
  // SIGKILL recorded as well.
  std::string how = !run.started   ? "not started"
                    : run.timedOut ? "killed at the timeout"
                    : run.signal   ? "signal " + std::to_string(run.signal)
                                   : "exit " + std::to_string(run.status);
  return how + "\nstdout:\n" + run.out + "stderr:\n" + run.err;
}

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
  if (argv.empty()) return;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // envp holds pointers into these strings, so they must stay alive and unchanged until the spawn
  // call returns.
  std::vector<std::string> variables = EnvironmentFor(options);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  SpawnSetup setup;
  if (!options.directory.empty())
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.directory.c_str());
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  if (!options.terminal.empty()) {
    // A session leader without a terminal that opens one makes it its controlling terminal.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID);
    // File actions run in the order they were added, after the new session is made: the terminal
    // is opened as standard input first, then copied to the other two.
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, options.terminal.c_str(), O_RDWR,
                                     0);
    posix_spawn_file_actions_adddup2(&setup.actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, STDIN_FILENO, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.output == ChildOutput::Capture) {
      // close-on-exec, so that no other child started meanwhile holds them open
      if (::pipe2(outPipe, O_CLOEXEC) != 0) return;
      if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return;
      }
      // The copy made by dup2 does not inherit close-on-exec, so descriptors 1 and 2 survive the
      // exec while the pipe's own descriptors close.
      posix_spawn_file_actions_adddup2(&setup.actions, outPipe[1], STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&setup.actions, errPipe[1], STDERR_FILENO);
    } else if (options.output == ChildOutput::Discard) {
      posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
  }

  pid_t pid = 0;
  const int spawned =
      ::posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), envp.data());
  // The parent's copies of the write ends must go, or reading would never come to the end of the
  // output and Wait would hang.
  for (int end : {outPipe[1], errPipe[1]})
    if (end >= 0) ::close(end);
  // Without capture these stay -1, which makes Wait go straight to waiting for the exit.
  out_ = outPipe[0];
  err_ = errPipe[0];
  if (spawned != 0) {
    ClosePipes();
    return;
  }
  pid_ = pid;
  run_.started = true;
  if (options.timeoutSeconds > 0)
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
}

Child::~Child() {
  if (started() && !reaped_) {
    Kill(SIGKILL);
    // The wait after the kill collects the exit, so that no zombie is left; a wait interrupted by
    // a signal is repeated.
    int raw = 0;
    rusage usage{};
    while (::wait4(pid_, &raw, 0, &usage) < 0 && errno == EINTR) {
    }
  }
  ClosePipes();
}

void Child::Kill(int signal) {
  // After reaping, the system may give the pid to another process, which must not receive the
  // signal.
  if (started() && !reaped_) ::kill(pid_, signal);
}

size_t Child::Collect(int waitMs) {
  // poll ignores a negative descriptor and leaves its revents at 0, so a closed pipe needs no
  // special case.
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  std::string* sinks[2] = {&run_.out, &run_.err};
  size_t total = 0;
  if (::poll(fds, 2, waitMs) < 0) {
    // An interrupted poll just returns and the caller tries again. After another error the pipes
    // are closed, which lets the loop in Wait finish.
    if (errno != EINTR) ClosePipes();
    return 0;
  }
  for (int i = 0; i < 2; ++i) {
    // A hang-up sets revents too; the read then takes what is left, or returns 0 at the end.
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char buffer[65536];
    const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
    if (got > 0) {
      sinks[i]->append(buffer, static_cast<size_t>(got));
      total += static_cast<size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      ::close(fds[i].fd);
      (i == 0 ? out_ : err_) = -1;
    }
  }
  return total;
}

void Child::ClosePipes() {
  for (int* fd : {&out_, &err_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void Child::Reaped(int rawStatus, const rusage& usage) {
  reaped_ = true;
  run_.usage = usage;
  // After a timeout status stays -1, even if the child managed to exit just before the kill.
  if (WIFEXITED(rawStatus) && !run_.timedOut) run_.status = WEXITSTATUS(rawStatus);
  if (WIFSIGNALED(rawStatus)) run_.signal = WTERMSIG(rawStatus);
}

ChildRun Child::Wait() {
  if (!started() || reaped_) return run_;
  using Clock = std::chrono::steady_clock;
  auto timedOut = [&] {
    if (!deadline_ || Clock::now() < *deadline_) return false;
    Kill(SIGKILL);
    run_.timedOut = true;
    // Without a deadline the kill happens once, and the next wait4 blocks until the killed child
    // is reaped.
    deadline_.reset();
    return true;
  };
  while (out_ >= 0 || err_ >= 0) {
    if (timedOut()) {
      // what the child left behind may hold the pipes open: stop reading
      ClosePipes();
      break;
    }
    int waitMs = -1;  // until something comes
    if (deadline_) {
      // Rounded up: with 0.4 ms left poll waits 1 ms, where rounding down to 0 would spin until
      // the deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now());
      waitMs = static_cast<int>(std::max<int64_t>(left.count(), 0));
    }
    Collect(waitMs);
  }
  int raw = 0;
  rusage usage{};
  for (;;) {
    // The child can close its output long before it exits, so while a deadline is set this only
    // looks, about every 5 ms.
    const pid_t done = ::wait4(pid_, &raw, deadline_ ? WNOHANG : 0, &usage);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) {
      reaped_ = true;  // no longer this process's child to wait for
      return run_;
    }
    if (done == 0 && !timedOut()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Reaped(raw, usage);
  return run_;
}

std::optional<ChildRun> Child::Ended() {
  // A child that never started counts as ended, so a loop that polls for the end finishes.
  if (!started()) return run_;
  if (reaped_) return run_;
  // reading keeps a child that writes much from blocking on a full pipe
  if (out_ >= 0 || err_ >= 0) Collect(0);
  int raw = 0;
  rusage usage{};
  const pid_t done = ::wait4(pid_, &raw, WNOHANG, &usage);
  // Nothing is recorded yet in either case, and the caller can simply ask again.
  if (done == 0 || (done < 0 && errno == EINTR)) return std::nullopt;
  if (done == pid_) {
    Reaped(raw, usage);
  } else {
    reaped_ = true;  // no longer this process's child to wait for: taken as ended
  }
  // what it wrote before it ended is in the pipes already
  while ((out_ >= 0 || err_ >= 0) && Collect(0) > 0) {
  }
  // A grandchild may hold the write ends open, so the end of the output might not come; reading
  // stops once nothing is ready.
  ClosePipes();
  return run_;
}

ChildRun RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  Child child(argv, options);
  return child.Wait();
}

}  // namespace tabulon::testing
