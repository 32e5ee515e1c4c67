#include "output/record_printout.h"

#include <algorithm>
#include <optional>

#include "dbf/record_access.h"
#include "platform/key_codes.h"

namespace tabulon::output {

namespace {

// Box characters of the grid (CP437, single lines).
constexpr char TopLeft = '\xDA';
constexpr char TopRight = '\xBF';
constexpr char BottomLeft = '\xC0';
constexpr char BottomRight = '\xD9';
constexpr char TopJoint = '\xC2';
constexpr char BottomJoint = '\xC1';
constexpr char Vertical = '\xB3';

constexpr int ProgressRow = 25;
constexpr int ProgressWidth = 80;
constexpr uint8_t ProgressColour = 192;

// Shows the record's first 80 bytes on row 25 and polls the keyboard: true when Esc asks
// the printout to stop. Other keys are taken and dropped. The screen is shown at most
// once a tick while the records go by.
class Progress {
 public:
  explicit Progress(ui::Ui& ui) : ui_(ui) {}
  bool StopAsked() {
    const int key = ui_.GetKey();
    if (key != 0) ui_.lastKey = ui::LastKeyOf(key);
    return key == KeyEsc;
  }
  void Show(const dbf::Table& table) {
    ui_.screen().PutText(std::string_view(table.record).substr(0, ProgressWidth), ProgressRow, 1,
                         ProgressColour);
    const uint64_t now = ui_.clock().Ticks();
    if (!shown_ || now != lastTick_) {
      ui_.console().Present();
      shown_ = true;
      lastTick_ = now;
    }
  }

 private:
  ui::Ui& ui_;
  bool shown_ = false;
  uint64_t lastTick_ = 0;
};

PrintEnd Finish(const PrintContext& context, PrintChannel& channel, bool stopped) {
  if (!FinishPrintout(context.ui, channel)) return PrintEnd::Failed;
  return stopped ? PrintEnd::Stopped : PrintEnd::Printed;
}

}  // namespace

std::string TopRule(const ListLayout& layout) {
  const size_t from = static_cast<size_t>(std::max(layout.scrollColumn, 1) - 1);
  std::string rule =
      from < layout.gridLine.size() ? layout.gridLine.substr(from, ListPrintWidth) : std::string();
  rule.resize(ListPrintWidth, ' ');
  return rule;
}

std::string BottomRule(std::string_view topRule) {
  std::string rule(topRule);
  for (char& c : rule) {
    if (c == TopJoint)
      c = BottomJoint;
    else if (c == TopRight)
      c = BottomRight;
    else if (c == TopLeft)
      c = BottomLeft;
  }
  return rule;
}

std::string ListLine(const ListLayout& layout, const dbf::Table& table, int closingPosition) {
  std::string line(ListPrintWidth, ' ');
  auto put = [&line](int position, char c) {
    if (position >= 1 && position <= ListPrintWidth) line[static_cast<size_t>(position - 1)] = c;
  };
  const int last = std::min(layout.lastField, table.fieldCount());
  for (int f = std::max(layout.firstField, 1); f <= last; ++f) {
    const dbf::FieldDescriptor& field = table.field(f);
    int width = field.displayWidth();
    if (layout.columnLimit > 0) width = std::min(width, layout.columnLimit);
    // the │ stands where the rule opens the field's column, under its ┌ or ┬
    const int bar = field.gridColumn() - layout.scrollColumn;
    if (bar + 1 > ListPrintWidth) break;
    put(bar, Vertical);
    const std::string_view bytes = dbf::FieldBytes(table, f, width);
    for (size_t k = 0; k < bytes.size(); ++k) put(bar + 1 + static_cast<int>(k), bytes[k]);
  }
  if (closingPosition > 0) put(closingPosition, Vertical);
  return line;
}

std::vector<std::string> FormLines(const FormLayout& form, const dbf::Table& table) {
  const int count = std::min(form.lastFormLine, static_cast<int>(form.lines.size()));
  std::vector<std::string> lines(form.lines.begin(), form.lines.begin() + std::max(count, 0));
  for (int f = 1; f <= table.fieldCount(); ++f) {
    const dbf::FieldDescriptor& field = table.field(f);
    const int j = field.gridLine();
    // the value lines are the even ones; an odd line is printed as it is
    if (j < 2 || j > count || j % 2 != 0) continue;
    std::string& line = lines[static_cast<size_t>(j - 1)];
    const std::string_view bytes = dbf::FieldBytes(table, f, field.displayWidth());
    const size_t at = static_cast<size_t>(std::max<int>(field.gridColumn(), 1) - 1);
    for (size_t k = 0; k < bytes.size() && at + k < line.size(); ++k) line[at + k] = bytes[k];
  }
  return lines;
}

PrintEnd PrintList(const PrintContext& context, const ListLayout& layout, dbf::Table& table,
                   const RecordReader& read) {
  std::optional<PrintChannel> channel = PrintDestination(context);
  if (!channel) return PrintEnd::Cancelled;
  const std::string top = TopRule(layout);
  const size_t corner = top.find(TopRight);
  const int closing = corner == std::string::npos ? 0 : static_cast<int>(corner) + 1;
  channel->Line(top);
  Progress progress(context.ui);
  bool stopped = false;
  const int64_t count = table.header.recordCount();
  for (int64_t k = 1; k <= count && !channel->failed(); ++k) {
    if (progress.StopAsked()) {
      stopped = true;
      break;
    }
    read(k);
    progress.Show(table);
    channel->Line(ListLine(layout, table, closing));
  }
  channel->Line(BottomRule(top));
  channel->FormFeedLine();
  return Finish(context, *channel, stopped);
}

PrintEnd PrintForm(const PrintContext& context, const FormLayout& form, dbf::Table& table,
                   int64_t recordNumber, const RecordReader& read) {
  std::optional<PrintChannel> channel = PrintDestination(context);
  if (!channel) return PrintEnd::Cancelled;
  Progress progress(context.ui);
  bool stopped = false;
  if (progress.StopAsked()) {
    stopped = true;
  } else {
    read(recordNumber);
    progress.Show(table);
    for (const std::string& line : FormLines(form, table))
      if (!channel->Line(line)) break;
  }
  channel->FormFeedLine();
  return Finish(context, *channel, stopped);
}

}  // namespace tabulon::output
