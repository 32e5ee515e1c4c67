#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace tabulon::bench {

// A program run on a fresh pseudo-terminal, as a terminal emulator would run it: what
// it sends is read from the master side and what is written there reaches it as typing.
class PtyProgram {
 public:
  PtyProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             int columns = 80, int rows = 25);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Collects output until none came for quietMs, or deadlineMs passed. Returns it.
  std::string ReadUntilQuiet(int quietMs, int deadlineMs);
  // Collects output until it contains the text (or deadlineMs passed), then until quiet.
  // *lastByteMs: when the last byte arrived, in ms since the program was started.
  std::string ReadFrame(const std::string& text, int quietMs, int deadlineMs,
                        double* lastByteMs = nullptr);
  void Write(const std::string& bytes);
  void Resize(int columns, int rows);
  // Waits for the program to end (sending the signal first when not 0); its resource use.
  struct rusage Finish(int signal, int* status = nullptr);

  pid_t pid() const { return child_->pid(); }

 private:
  double MsSinceStart() const;
  // Reads what is there within waitMs; false when nothing came.
  bool ReadSome(std::string& into, int waitMs);

  std::optional<testing::Child> child_;
  int master_ = -1;
  bool finished_ = false;
  double startMs_ = 0;
};

}  // namespace tabulon::bench
