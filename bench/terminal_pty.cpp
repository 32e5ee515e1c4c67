/*
 * Runs a program on the slave side of a pseudo-terminal and plays the terminal from the master
 * side. The constructor opens the master, sets its size and starts the child, in that order.
 * Reading goes through ReadSome, and the functions built on it differ in when they stop. Finish
 * collects the child once and sets finished_, which the destructor checks so that a child still
 * running is killed and waited for before the master is closed.
 */
#include "terminal_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tabulon::bench {

namespace {

// The monotonic clock keeps a change of the system's date from stretching or cutting a deadline.
double NowMs() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

PtyProgram::PtyProgram(const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment, int columns, int rows) {
  // Only the master side is held here: the child opens the slave side by its name, which
  // makes it the child's controlling terminal.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char slave[128];
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, slave, sizeof slave) != 0)
    throw std::runtime_error("no pseudo-terminal");
  // The size is set before the child exists, so the child finds it in place at its first query.
  Resize(columns, rows);
  startMs_ = NowMs();
  child_.emplace(arguments, testing::ChildOptions{.environment = environment,
                                                  .onlyThisEnvironment = true,
                                                  .terminal = slave,
                                                  .timeoutSeconds = 0});
  if (!child_->started()) throw std::runtime_error("cannot start " + arguments.at(0));
}

PtyProgram::~PtyProgram() {
  if (child_ && !finished_) Finish(SIGKILL);
  if (master_ >= 0) ::close(master_);
}

double PtyProgram::MsSinceStart() const {
  return NowMs() - startMs_;
}

bool PtyProgram::ReadSome(std::string& into, int waitMs) {
  struct pollfd p {};
  p.fd = master_;
  p.events = POLLIN;
  // A timeout, a failed poll and a hang-up without data all give false, so a caller cannot tell an
  // ended child from a quiet one.
  if (::poll(&p, 1, waitMs) <= 0 || (p.revents & POLLIN) == 0) return false;
  char buffer[65536];
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.append(buffer, static_cast<size_t>(n));
  return true;
}

std::string PtyProgram::ReadUntilQuiet(int quietMs, int deadlineMs) {
  std::string out;
  double deadline = NowMs() + deadlineMs;
  // The deadline is tested between reads only, so a call can outlast it by up to quietMs.
  while (NowMs() < deadline && ReadSome(out, quietMs)) {
  }
  return out;
}

std::string PtyProgram::ReadFrame(const std::string& text, int quietMs, int deadlineMs,
                                  double* lastByteMs) {
  std::string out;
  double deadline = NowMs() + deadlineMs;
  double last = 0;
  // Searching all the output so far finds a text split between two reads. A silent 50 ms does not
  // end this loop, so a slow start is not taken for the end.
  while (out.find(text) == std::string::npos && NowMs() < deadline) {
    if (ReadSome(out, 50)) last = MsSinceStart();
  }
  while (NowMs() < deadline && ReadSome(out, quietMs)) last = MsSinceStart();
  if (lastByteMs != nullptr) *lastByteMs = last;
  return out;
}

void PtyProgram::Write(const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write to the terminal");
    written += static_cast<size_t>(n);
  }
}

void PtyProgram::Resize(int columns, int rows) {
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

struct rusage PtyProgram::Finish(int signal, int* status) {
  // A second call gives zeroed usage and leaves *status untouched.
  if (finished_) return {};
  if (signal != 0) child_->Kill(signal);
  std::optional<testing::ChildRun> run;
  // keep reading, so the program never blocks on a full terminal while it ends
  while (!(run = child_->Ended())) {
    std::string ignored;
    ReadSome(ignored, 10);
  }
  finished_ = true;
  // A child ended by a signal is reported as shells do it: SIGKILL, 9, gives 137.
  if (status != nullptr) *status = run->signal != 0 ? 128 + run->signal : run->status;
  return run->usage;
}

}  // namespace tabulon::bench
