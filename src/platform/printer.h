#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/processes.h"

namespace tabulon::platform {

enum class PrintResult { Printed, NotReady, Failed };

// The printer as a stream of print jobs. The bytes are the printout as it goes to the
// device: UTF-8 text, lines ended by CR LF, the form feed as it stands. One job at a time.
class Printer {
 public:
  virtual ~Printer() = default;

  // The printer's status: false when it cannot take a job.
  virtual bool Ready() const = 0;
  // Opens a job: Printed when it is open, NotReady as for Ready, Failed when it could
  // not be started (or a job is already open).
  virtual PrintResult BeginJob() = 0;
  // Adds bytes to the open job. False once the job has failed; later bytes are dropped
  // and EndJob reports Failed.
  virtual bool Write(std::string_view bytes) = 0;
  // Closes the job: Printed when every byte was taken and the printer finished well.
  virtual PrintResult EndJob() = 0;
};

// The printer command line: TABULON_PRINTER when it holds more than blanks, else "lp".
std::string PrinterCommandLine(const Processes& processes);

// The command line split at blanks into the program and its arguments.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The system's print spooler: each job is piped to the standard input of a fresh run of
// the command line, started without a shell. Not ready when its program is not on PATH.
// The command's own output and messages are discarded so they cannot write over the
// screen; its exit status tells whether the job was taken.
class SpoolerPrinter : public Printer {
 public:
  explicit SpoolerPrinter(std::string commandLine) : commandLine_(std::move(commandLine)) {}
  // An open job is ended (its result is lost): the pipe is closed and the child waited for.
  ~SpoolerPrinter() override;
  SpoolerPrinter(const SpoolerPrinter&) = delete;
  SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;

  bool Ready() const override;
  PrintResult BeginJob() override;
  bool Write(std::string_view bytes) override;
  PrintResult EndJob() override;

 private:
  std::string commandLine_;
  int pipe_ = -1;  // the write end of the child's standard input; -1 when no job is open
  pid_t child_ = -1;
  bool failed_ = false;
};

}  // namespace tabulon::platform
