#include "output/print_destination.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::output {

namespace {

constexpr size_t BlockSize = 64 * 1024;
constexpr const char* PrinterName = "Printer";
constexpr const char* LineEnd = "\r\n";

// A file name is shown as the system gives its bytes when they are UTF-8; a name in
// another encoding goes out through the code page like the table's own bytes.
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    // The lead byte gives the length of the sequence; 0 stands for a byte that cannot start one:
    // 80 to C1 and F5 to FF. A CP437 name with the byte 9A (Ü) at such a place is therefore not
    // UTF-8.
    const size_t length = c < 0x80                 ? 1
                          : c >= 0xC2 && c <= 0xDF ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace

PrintChannel PrintChannel::ToPrinter(platform::Printer& printer) {
  return PrintChannel(&printer, std::nullopt, 0, PrinterName);
}

PrintChannel PrintChannel::ToFile(platform::File file, int64_t endOffset, std::string name) {
  return PrintChannel(nullptr, std::move(file), endOffset, std::move(name));
}

PrintChannel::PrintChannel(PrintChannel&& other) noexcept
    : printer_(other.printer_),
      file_(std::move(other.file_)),
      offset_(other.offset_),
      name_(std::move(other.name_)),
      pending_(std::move(other.pending_)),
      heading_(std::move(other.heading_)),
      failed_(other.failed_),
      closed_(other.closed_) {
  // the job and the file belong to this one now
  other.printer_ = nullptr;
  other.file_.reset();
  other.closed_ = true;
}

PrintChannel::~PrintChannel() {
  Close();
}

bool PrintChannel::Put(std::string_view bytes) {
  if (failed_ || closed_) return false;
  pending_.append(bytes);
  // Below 65536 gathered bytes, true says only that they wait in pending_; a write error shows up
  // at the Flush of a later Put or of Close.
  return pending_.size() < BlockSize || Flush();
}

bool PrintChannel::Flush() {
  if (failed_ || closed_) return false;
  if (pending_.empty()) return true;
  if (printer_) {
    failed_ = !printer_->Write(pending_);
  } else if (file_) {
    const int64_t size = static_cast<int64_t>(pending_.size());
    const int64_t written = file_->WriteAt(offset_, pending_.data(), size);
    if (written > 0) offset_ += written;
    // A short write counts as a failure too: the offset moves past the bytes that were taken, but
    // the rest is not tried again.
    failed_ = written != size;
  }
  pending_.clear();
  return !failed_;
}

bool PrintChannel::Line(std::string_view cp437) {
  return Put(platform::Cp437TextToUtf8(cp437)) && Put(LineEnd);
}

bool PrintChannel::Line(const PrintLine& line) {
  return Put(line.Utf8()) && Put(LineEnd);
}

bool PrintChannel::Utf8Line(std::string_view utf8) {
  return Put(utf8) && Put(LineEnd);
}

bool PrintChannel::Heading(std::string_view utf8) {
  heading_ = utf8;
  return Utf8Line(heading_);
}

bool PrintChannel::FormFeedLine() {
  return Put(std::string_view(&FormFeed, 1)) && Put(LineEnd);
}

bool PrintChannel::Close() {
  if (closed_) return !failed_;
  // Flush must come before closed_ is set, since it refuses to write on a closed channel.
  Flush();
  closed_ = true;
  if (printer_) {
    // the job is ended even after a failure, so that the printer takes no half job later
    if (printer_->EndJob() != platform::PrintResult::Printed) failed_ = true;
    printer_ = nullptr;
  }
  if (file_) file_->Close();
  return !failed_;
}

std::string HeadingLine(const std::string& tablePath, const platform::Date& date,
                        const std::string& timeOfDay) {
  char day[16];
  // The remainders keep the text within 13 characters, signs included, so it fits day with its
  // NUL.
  std::snprintf(day, sizeof day, "%02d-%02d-%04d", date.month % 100, date.day % 100,
                date.year % 10000);
  return tablePath + "  " + day + "  " + timeOfDay;
}

std::optional<PrintChannel> PrintDestination(const PrintContext& context) {
  ui::Ui& ui = context.ui;
  const ui::MenuChoice choice = ui::MenuBox(ui, "Printer,File", "Send To:");
  if (!choice.chosen()) return std::nullopt;

  std::optional<PrintChannel> channel;
  if (choice.index == 1) {
    if (!context.printer.Ready()) {
      ui::MessageBox(ui, PrinterNotReadyText, 2);
      return std::nullopt;
    }
    switch (context.printer.BeginJob()) {
      case platform::PrintResult::Printed:
        channel.emplace(PrintChannel::ToPrinter(context.printer));
        break;
      case platform::PrintResult::NotReady:
        ui::MessageBox(ui, PrinterNotReadyText, 2);
        return std::nullopt;
      case platform::PrintResult::Failed:
        ui::MessageBox(ui, std::string("Write Error On: ") + PrinterName, 2);
        return std::nullopt;
    }
  } else {
    const ui::InputAnswer answer =
        ui::InputBox(ui, "File:", std::string(12, ' '), 12, 34, {.page = platform::NameCodePage});
    if (answer.exitKey != KeyEnter) return std::nullopt;
    const std::string name = platform::TrimRight(answer.text);
    if (name.empty()) return std::nullopt;
    // the open table itself is no place for a printout
    const std::optional<platform::FileIdentity> target = context.files.IdentityOf(name);
    if (target && target == context.files.IdentityOf(context.tablePath)) {
      ui::MessageBox(ui, "Not Printed Into The Table: " + name, 2);
      return std::nullopt;
    }
    std::optional<platform::File> file = context.files.OpenOrCreate(name);
    const int64_t end = file ? file->Length() : -1;
    if (!file || end < 0) {
      ui::MessageBox(ui, "Open Error On: " + name, 2);
      return std::nullopt;
    }
    channel.emplace(PrintChannel::ToFile(std::move(*file), end, name));
  }

  const std::string heading =
      HeadingLine(context.tablePath, ui.clock().Today(), ui.clock().TimeOfDay());
  channel->Heading(IsUtf8(heading) ? heading : platform::Cp437TextToUtf8(heading));
  return channel;
}

bool FinishPrintout(ui::Ui& ui, PrintChannel& channel) {
  if (channel.Close()) return true;
  ui::MessageBox(ui, "Write Error On: " + channel.name(), 2);
  return false;
}

}  // namespace tabulon::output
