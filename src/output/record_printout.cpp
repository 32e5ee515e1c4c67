#include "output/record_printout.h"

#include <algorithm>
#include <optional>

#include "dbf/format.h"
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
constexpr char Horizontal = '\xC4';
constexpr char Vertical = '\xB3';
constexpr char32_t HorizontalGlyph = U'\u2500';

constexpr int ProgressRow = 25;
constexpr int ProgressWidth = 80;
constexpr uint8_t ProgressColour = 192;

// Where a field's values are shown in the code page: C and M; the others are CP437.
platform::CodePage ValuePage(const dbf::Table& table, int f) {
  const uint8_t type = table.field(f).type();
  return type == 'C' || type == 'M' ? table.codePage : platform::CodePage::Cp437;
}

// The bytes of the field's length that lie inside the record.
int InRecordBytes(const dbf::Table& table, int f) {
  const int offset = table.field(f).recordOffset();
  const int inside = std::max(0, static_cast<int>(table.header.recordLength()) - offset + 1);
  return std::min(table.field(f).Length(), inside);
}

PrintLine Rule(const PrintStrip& strip, const dbf::Table& table, char left, char joint,
               char right) {
  PrintLine line(ListPrintWidth);
  int end = 0;
  for (const PrintColumn& column : strip.columns) {
    line.Put(column.position, std::string(1, column.position == 1 ? left : joint));
    line.Put(column.position + 1, std::string(static_cast<size_t>(column.width), Horizontal));
    const int nameWidth = static_cast<int>(column.name.size());
    line.PutTable(column.position + 1, nameWidth, column.name, 0, column.name.size(),
                  table.codePage, HorizontalGlyph);
    line.Put(column.position + 1 + nameWidth, column.range);
    end = column.position + column.width + 1;
  }
  if (end > 0) line.Put(end, std::string(1, right));
  return line;
}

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
    ui_.screen().PutTableText(std::string_view(table.record).substr(0, ProgressWidth), ProgressRow,
                              1, ProgressColour, table.codePage);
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
  // A failed write outranks a stop: Esc followed by an error on closing gives Failed.
  if (!FinishPrintout(context.ui, channel)) return PrintEnd::Failed;
  return stopped ? PrintEnd::Stopped : PrintEnd::Printed;
}

}  // namespace

std::vector<PrintStrip> ListStrips(const dbf::Table& table) {
  std::vector<PrintColumn> columns;
  for (int f = 1; f <= table.fieldCount(); ++f) {
    const std::string name = dbf::FieldName(table, f);
    const int bytes = InRecordBytes(table, f);
    const int nameWidth = static_cast<int>(name.size());
    if (std::max(nameWidth, bytes) <= WidestPrintColumn) {
      columns.push_back({f, 0, bytes, name, "", 0, std::max(nameWidth, bytes)});
      continue;
    }
    for (int from = 0; from < bytes; from += WidestPrintColumn) {
      const int piece = std::min(WidestPrintColumn, bytes - from);
      const std::string range = " " + std::to_string(from + 1) + "-" + std::to_string(from + piece);
      const int width =
          std::min(WidestPrintColumn, std::max(nameWidth + static_cast<int>(range.size()), piece));
      columns.push_back({f, static_cast<size_t>(from), piece, name, range, 0, width});
    }
  }
  std::vector<PrintStrip> strips;
  int next = 1;  // where the next column's separator goes
  for (PrintColumn& column : columns) {
    if (strips.empty() || next + column.width + 1 > ListPrintWidth) {
      strips.emplace_back();
      next = 1;
    }
    column.position = next;
    next += column.width + 1;
    strips.back().columns.push_back(column);
  }
  if (strips.empty()) strips.emplace_back();
  return strips;
}

PrintLine TopRule(const PrintStrip& strip, const dbf::Table& table) {
  return Rule(strip, table, TopLeft, TopJoint, TopRight);
}

PrintLine BottomRule(const PrintStrip& strip, const dbf::Table& table) {
  return Rule(strip, table, BottomLeft, BottomJoint, BottomRight);
}

PrintLine ListLine(const PrintStrip& strip, const dbf::Table& table) {
  PrintLine line(ListPrintWidth);
  const std::string bar(1, Vertical);
  int end = 0;
  for (const PrintColumn& column : strip.columns) {
    line.Put(column.position, bar);
    line.PutTable(column.position + 1, column.width, dbf::FieldBytes(table, column.field),
                  column.from, static_cast<size_t>(column.bytes), ValuePage(table, column.field));
    end = column.position + column.width + 1;
  }
  if (end > 0) line.Put(end, bar);
  return line;
}

std::vector<PrintLine> FormLines(const FormLayout& form, const dbf::Table& table) {
  const int count = std::min(form.lastFormLine, static_cast<int>(form.lines.size()));
  std::vector<PrintLine> lines;
  for (int j = 1; j <= count; ++j) {
    const std::string& frame = form.lines[static_cast<size_t>(j - 1)];
    // the value lines are the even ones; an odd line is an edge, its names table text
    if (j % 2 != 0) {
      PrintLine edge = PrintLine::Cp437(frame);
      for (int f = 1; f <= table.fieldCount(); ++f) {
        if (table.field(f).gridLine() != j + 1) continue;
        const std::string name = dbf::FieldName(table.field(f));
        edge.PutTable(table.field(f).gridColumn(), static_cast<int>(name.size()), name, 0,
                      name.size(), table.codePage, HorizontalGlyph);
      }
      lines.push_back(std::move(edge));
      continue;
    }
    struct Cell {
      int field, column, width, rows;
    };
    std::vector<Cell> cells;
    int rows = 1;
    for (int f = 1; f <= table.fieldCount(); ++f) {
      const dbf::FieldDescriptor& field = table.field(f);
      if (field.gridLine() != j || field.gridColumn() < 1) continue;
      const size_t at = static_cast<size_t>(field.gridColumn() - 1);
      if (at >= frame.size()) continue;
      // the cell runs to the separator after it
      const size_t bar = frame.find(Vertical, at);
      const int width = static_cast<int>((bar == std::string::npos ? frame.size() : bar) - at);
      if (width <= 0) continue;
      const std::string_view bytes = dbf::FieldBytes(table, f, InRecordBytes(table, f));
      const size_t last = bytes.find_last_not_of(std::string_view(" \0", 2));
      const size_t used = last == std::string_view::npos ? 0 : last + 1;
      const int needed = std::max(1, static_cast<int>((used + static_cast<size_t>(width) - 1) /
                                                      static_cast<size_t>(width)));
      cells.push_back({f, field.gridColumn(), width, needed});
      rows = std::max(rows, needed);
    }
    for (int row = 0; row < rows; ++row) {
      PrintLine line = PrintLine::Cp437(frame);
      for (const Cell& cell : cells) {
        if (row >= cell.rows) continue;
        const std::string_view bytes =
            dbf::FieldBytes(table, cell.field, InRecordBytes(table, cell.field));
        const auto width = static_cast<size_t>(cell.width);
        line.PutTable(cell.column, cell.width, bytes, static_cast<size_t>(row) * width, width,
                      ValuePage(table, cell.field));
      }
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

PrintEnd PrintList(const PrintContext& context, dbf::Table& table, const RecordReader& read) {
  std::optional<PrintChannel> channel = PrintDestination(context);
  if (!channel) return PrintEnd::Cancelled;
  Progress progress(context.ui);
  bool stopped = false;
  const int64_t count = table.header.recordCount();
  const std::vector<PrintStrip> strips = ListStrips(table);
  for (size_t s = 0; s < strips.size() && !stopped && !channel->failed(); ++s) {
    if (s > 0) channel->RepeatHeading();
    channel->Line(TopRule(strips[s], table));
    for (int64_t k = 1; k <= count && !channel->failed(); ++k) {
      if (progress.StopAsked()) {
        stopped = true;
        break;
      }
      read(k);
      progress.Show(table);
      channel->Line(ListLine(strips[s], table));
    }
    channel->Line(BottomRule(strips[s], table));
    channel->FormFeedLine();
  }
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
    for (const PrintLine& line : FormLines(form, table))
      if (!channel->Line(line)) break;
  }
  channel->FormFeedLine();
  return Finish(context, *channel, stopped);
}

}  // namespace tabulon::output
