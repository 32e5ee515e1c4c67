#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output/print_line.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "ui/ui.h"

namespace tabulon::output {

inline constexpr const char* PrinterNotReadyText = "Printer Not Ready";
inline constexpr char FormFeed = '\x0C';

// What a printout needs from its caller.
struct PrintContext {
  ui::Ui& ui;
  const platform::Files& files;
  platform::Printer& printer;
  std::string tablePath;  // the table directory and file name, for the heading line
};

// An open printout: a job of the printer, or a file written from its end on. Lines go
// out in UTF-8, each character as the screen shows it (program text as CP437 glyphs, table
// text in its code page), every line ended by CR LF. Bytes are gathered and written in
// blocks; the first failure ends the printout's writing and is kept for Close.
class PrintChannel {
 public:
  static PrintChannel ToPrinter(platform::Printer& printer);
  static PrintChannel ToFile(platform::File file, int64_t endOffset, std::string name);
  PrintChannel(PrintChannel&& other) noexcept;
  PrintChannel& operator=(PrintChannel&&) = delete;
  PrintChannel(const PrintChannel&) = delete;
  ~PrintChannel();

  // A line of CP437 text; false once the printout has failed.
  bool Line(std::string_view cp437);
  bool Line(const PrintLine& line);
  // A line whose bytes are already UTF-8 (file names as the system gives them).
  bool Utf8Line(std::string_view utf8);
  // The heading line: written, and kept for the sections of the printout after the first.
  bool Heading(std::string_view utf8);
  bool RepeatHeading() { return Utf8Line(heading_); }
  // The line holding the form feed, which stays the control character.
  bool FormFeedLine();
  bool failed() const { return failed_; }
  // Writes what is gathered and ends the job or closes the file. False when any byte of
  // the printout was not taken.
  bool Close();
  // "Printer", or the file name as typed.
  const std::string& name() const { return name_; }

 private:
  PrintChannel(platform::Printer* printer, std::optional<platform::File> file, int64_t offset,
               std::string name)
      : printer_(printer), file_(std::move(file)), offset_(offset), name_(std::move(name)) {}
  bool Put(std::string_view bytes);
  bool Flush();

  platform::Printer* printer_ = nullptr;  // a job of it is open until Close
  std::optional<platform::File> file_;
  int64_t offset_ = 0;  // where the next bytes of the file go
  std::string name_;
  std::string pending_;
  std::string heading_;
  bool failed_ = false;
  bool closed_ = false;
};

// "Send To:" Printer or File, then the heading line. nullopt when the user cancelled or
// the destination could not be opened (its message has been shown); the caller prints
// nothing then.
std::optional<PrintChannel> PrintDestination(const PrintContext& context);

// The table's full name, the date as 03-05-1994 and the time, two blanks apart.
std::string HeadingLine(const std::string& tablePath, const platform::Date& date,
                        const std::string& timeOfDay);

// Closes the printout and shows, for two seconds, what went wrong when something did:
// "Write Error On: " + the file name, or "Write Error On: Printer". False then.
bool FinishPrintout(ui::Ui& ui, PrintChannel& channel);

}  // namespace tabulon::output
