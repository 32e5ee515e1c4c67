#include "browser/record_functions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "browser/browse_grid.h"
#include "dbf/checked_writer.h"
#include "dbf/record_access.h"
#include "platform/key_codes.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::browser {

namespace {

constexpr const char* FunctionItems = "Append,Copy,Paste,Insert,Eradicate,pacK,Zap";
constexpr uint8_t ProgressColour = 15;
// The " Bytes Left" figures count down as a move in pieces of this many bytes, through one
// transfer buffer, shows them; the end of such a move is also what eradicate leaves in the
// slot past the new last record.
constexpr int64_t FigurePiece = 32000;
// Records move in blocks of about this many bytes.
constexpr int64_t BlockBytes = int64_t{1} << 20;

// Row 25, column 1, colour 15: at most once a clock tick, and the last figure always.
class ProgressLine {
 public:
  explicit ProgressLine(ui::Ui& ui) : ui_(ui) {}

  void Show(const std::string& text, bool last = false) {
    const uint64_t now = ui_.clock().Ticks();
    if (!last && shown_ && now == tick_) return;
    // the row is the function's own from its first figure, and a shorter figure covers
    // every digit of a longer one: nothing another text left stays beside it
    if (!shown_) ui_.screen().StatusLine(StatusRow, "");
    width_ = std::max(width_, text.size());
    std::string shown = text;
    shown.resize(width_, ' ');
    ui_.screen().PutText(shown, StatusRow, 1, ProgressColour);
    ui_.console().Present();
    shown_ = true;
    tick_ = now;
  }

 private:
  ui::Ui& ui_;
  bool shown_ = false;
  uint64_t tick_ = 0;
  size_t width_ = 0;
};

std::string BytesLeftText(int64_t left) {
  return std::to_string(left) + " Bytes Left    ";
}

// The figure shown while the bytes before `done` of `total` have moved.
int64_t FigureAt(int64_t total, int64_t done) {
  return total - FigurePiece * (done / FigurePiece);
}

int64_t LastFigure(int64_t total) {
  return total - FigurePiece * ((total - 1) / FigurePiece);
}

void Say(Browser& b, const std::string& text) {
  ui::MessageBox(b.ui, text, 2);
}

// Says why a function wrote nothing, or stopped; true when it did. A table another
// program changed meanwhile is left with a count of exactly the records it holds.
bool Refused(Browser& b, dbf::CheckedWriter& writer, dbf::ChangeCheck check, int64_t recordNumber) {
  if (check == dbf::ChangeCheck::Allowed) return false;
  if (check == dbf::ChangeCheck::Changed) writer.Settle();
  Say(b, dbf::ChangeCheckText(check, b.table, recordNumber));
  return true;
}

// The start of every function that moves records or changes the table's end: the lock,
// the count and size read again, and a file that holds every record counted. The records
// the function works on: those the file holds (some beyond the count, perhaps, that
// another program is appending); -1 when refused, said.
int64_t Begin(Browser& b, dbf::CheckedWriter& writer) {
  if (Refused(b, writer, writer.Begin(dbf::CheckedWriter::Locking::Whole), b.recordCount()))
    return -1;
  if (writer.held() < writer.end().count &&
      Refused(b, writer, dbf::ChangeCheck::NotInFile, writer.end().count))
    return -1;
  return writer.held();
}

int64_t Position(const dbf::Table& table, int64_t recordNumber) {
  return dbf::RecordPosition(table, recordNumber);
}

int64_t BlockRecords(int64_t recordLength) {
  return std::max<int64_t>(1, BlockBytes / recordLength);
}

bool ReadAll(dbf::Table& table, int64_t fileOffset, char* bytes, int64_t count) {
  return dbf::ReadSpan(table, fileOffset, bytes, count) == count;
}

// A blank record after the records the file holds, the count covering it, 0x1A after it.
bool Append(Browser& b, const char* name) {
  dbf::Table& table = b.table;
  int64_t appended = 0;
  const dbf::ChangeCheck check = dbf::AppendBlankRecord(table, &appended);
  dbf::BlankRecord(table);
  // refused before anything was written: there is nothing undo could not put back
  const bool refused = check == dbf::ChangeCheck::ReadOnly || check == dbf::ChangeCheck::Locked ||
                       check == dbf::ChangeCheck::NotTheTable ||
                       check == dbf::ChangeCheck::NotInFile ||
                       check == dbf::ChangeCheck::DataFollowsHeader;
  if (!refused) b.shared.undo.RecordBarrier(name);
  if (check == dbf::ChangeCheck::Allowed) return true;
  const int64_t number = check == dbf::ChangeCheck::NotInFile ? b.recordCount()
                         : appended > 0                       ? appended
                                                              : int64_t{b.recordCount()} + 1;
  Say(b, dbf::ChangeCheckText(check, table, number));
  return false;
}

void Paste(Browser& b, int64_t k) {
  const int64_t length = b.table.header.recordLength();
  if (b.shared.recordClipboard.empty() || length < 1) return;
  if (k < 1 || k > b.recordCount()) {
    Say(b, dbf::ChangeCheckText(dbf::ChangeCheck::NotInFile, b.table, k));
    return;
  }
  // a record copied from a table of another record length: cut, or padded with blanks
  std::string bytes = b.shared.recordClipboard;
  bytes.resize(static_cast<size_t>(length), ' ');
  ChangeInPlace(b, k, 1, bytes, RecordWhat(k, "Paste"));
}

// Records k..n move one slot towards the end; record k stays, so k and k + 1 are equal.
//
// A write that a kill cuts short leaves a prefix of its bytes written, so a write that
// shifts records over their own old slots would leave the records around the cut in
// neither place. Each block is therefore first copied to scratch slots past the new last
// record, and the count covers those slots until the move is done: whenever the program
// stops, every record is whole in its old slot, its new slot or the scratch slots. Then
// the count drops to n + 1, 0x1A follows the last record, and the file is cut after it.
//
// The moves pass over the slots an appender writes to: a table that grew or shrank
// meanwhile stops the insert at the next check.
void Insert(Browser& b, int64_t k, ProgressLine& progress) {
  dbf::Table& table = b.table;
  dbf::CheckedWriter writer(table);
  const int64_t n = Begin(b, writer);
  if (n < 0) return;
  if (k < 1 || k > n) {
    Say(b, dbf::ChangeCheckText(dbf::ChangeCheck::NotInFile, table, k));
    return;
  }
  const int64_t length = table.header.recordLength();
  const int64_t tail = n - k + 1;
  const int64_t scratch = std::min({BlockRecords(length), tail, dbf::MaxRecordCount - 1 - n});
  const int64_t end = Position(table, n + 1);
  const int64_t fileLength = writer.end().size;
  if (scratch < 1) {
    Say(b, dbf::WriteErrorText(n + 1));
    return;
  }
  // The file's bytes where record n and the scratch slots go, put back if the first
  // writes fail.
  std::string after(
      static_cast<size_t>(std::clamp<int64_t>(fileLength - end, 0, (1 + scratch) * length)), '\0');
  if (!ReadAll(table, end, after.data(), static_cast<int64_t>(after.size()))) {
    Say(b, dbf::ReadErrorText(n + 1));
    return;
  }
  const int64_t total = tail * length;
  progress.Show(BytesLeftText(total));

  // block: one record's room, then the records of the block being moved
  std::string block(static_cast<size_t>((1 + scratch) * length), '\0');
  char* const records = block.data() + length;
  int64_t first = n - scratch + 1;
  if (!ReadAll(table, Position(table, first), records, scratch * length)) {
    Say(b, dbf::ReadErrorText(static_cast<int64_t>(first)));
    return;
  }
  std::memcpy(block.data(), records + (scratch - 1) * length, static_cast<size_t>(length));
  // Record n in its new slot and the block in the scratch slots, all past the count; then
  // the count that holds them.
  b.shared.undo.RecordBarrier("Insert");
  if (writer.WriteAt(end, block) != dbf::ChangeCheck::Allowed ||
      writer.WriteCount(n + 1 + scratch) != dbf::ChangeCheck::Allowed) {
    writer.PutBack(end, after, fileLength);
    Say(b, dbf::WriteErrorText(n + 1));
    return;
  }
  const int64_t scratchAt = Position(table, n + 2);
  for (int64_t last = n;;) {
    const int64_t count = last - first + 1;
    if (Refused(b, writer, writer.Verify(), first + 1) ||
        Refused(b, writer,
                writer.WriteAt(Position(table, first + 1),
                               std::string_view(records, static_cast<size_t>(count * length))),
                first + 1))
      return;
    last = first - 1;
    if (last < k) break;
    first = std::max<int64_t>(k, last - scratch + 1);
    progress.Show(BytesLeftText(FigureAt(total, (n - last) * length)));
    const int64_t bytes = (last - first + 1) * length;
    if (!ReadAll(table, Position(table, first), records, bytes)) {
      Say(b, dbf::ReadErrorText(static_cast<int64_t>(first)));
      return;
    }
    if (Refused(b, writer,
                writer.WriteAt(scratchAt, std::string_view(records, static_cast<size_t>(bytes))),
                n + 2))
      return;
  }
  progress.Show(BytesLeftText(LastFigure(total)), true);
  Refused(b, writer, writer.Finish(n + 1), n + 1);
}

// Records k + 1..n move one slot towards the start, over record k. The writes go from the
// start on and every record lands before its old slot, so a write cut short leaves each
// record whole in one of its two slots. The count shrinks only once the move is done
// (until then record n stands twice); then 0x1A follows the new last record and the file
// is cut after it, the cut last.
bool Eradicate(Browser& b, int64_t k, ProgressLine& progress) {
  dbf::Table& table = b.table;
  dbf::CheckedWriter writer(table);
  const int64_t n = Begin(b, writer);
  if (n < 0) return false;
  if (n < 1 || k < 1 || k > n) {
    if (n >= 1) Say(b, dbf::ChangeCheckText(dbf::ChangeCheck::NotInFile, table, k));
    return false;
  }
  const int64_t length = table.header.recordLength();
  b.shared.undo.RecordBarrier("Eradicate");
  const int64_t total = (n - k + 1) * length;
  progress.Show(BytesLeftText(total));
  const int64_t blockRecords = BlockRecords(length);
  std::string block;
  for (int64_t first = int64_t{k} + 1; first <= n; first += blockRecords) {
    const int64_t bytes = std::min(blockRecords, n - first + 1) * length;
    progress.Show(BytesLeftText(FigureAt(total, (first - k - 1) * length)));
    block.resize(static_cast<size_t>(bytes));
    if (Refused(b, writer, writer.Verify(), first - 1)) return false;
    if (!ReadAll(table, Position(table, first), block.data(), bytes)) {
      Say(b, dbf::ReadErrorText(static_cast<int64_t>(first)));
      return false;
    }
    if (Refused(b, writer, writer.WriteAt(Position(table, first - 1), block), first - 1))
      return false;
  }
  progress.Show(BytesLeftText(LastFigure(total)), true);
  return !Refused(b, writer, writer.Finish(n - 1), n);
}

// Records that could not be read as a block, one at a time, so that the message names
// the record that fails.
bool ReadEach(Browser& b, int64_t first, int64_t count, std::string& block) {
  const size_t length = static_cast<size_t>(b.table.header.recordLength());
  for (int64_t i = 0; i < count; ++i) {
    const auto r = static_cast<int64_t>(first + i);
    if (ReadRecordReported(b.ui, b.table, r, b.state.unreadRecord) != 0) return false;
    std::memcpy(block.data() + static_cast<size_t>(i) * length, b.table.record.data(), length);
  }
  return true;
}

// Every record not flagged "*" moves to the first free slot, in order: each is written at
// its old slot or before it, after every slot before it, so a write cut short leaves each
// kept record whole in its new slot or its old one. Records that stay where they are are
// not written. Records another program appends meanwhile are packed with the rest. The
// count drops only at the end, then 0x1A follows the last kept record and the cut comes
// last.
bool Pack(Browser& b, ProgressLine& progress) {
  dbf::Table& table = b.table;
  dbf::CheckedWriter writer(table);
  int64_t n = Begin(b, writer);
  if (n < 0) return false;
  b.shared.undo.RecordBarrier("Pack");
  const int64_t length = table.header.recordLength();
  const int64_t blockRecords = BlockRecords(length);
  std::string block;
  std::string moved;
  int64_t kept = 0;
  int64_t first = 1;
  // Records appended meanwhile are taken in; anything else another program did stops it.
  auto grown = [&](bool& same) {
    dbf::TableEnd now;
    const dbf::EndChange change = writer.Compare(&now);
    // a file put in the table's place meanwhile is the other program's: nothing written
    same = false;
    if (Refused(b, writer, dbf::CheckTableChange(table), first)) return false;
    same = change == dbf::EndChange::Same;
    if (change == dbf::EndChange::Grew) {
      if (Refused(b, writer, writer.Accept(now), first)) return false;
      n = std::max(n, writer.held());
      return true;
    }
    return same || !Refused(b, writer,
                            change == dbf::EndChange::Failed ? dbf::ChangeCheck::Failed
                                                             : dbf::ChangeCheck::Changed,
                            first);
  };
  for (bool same = false; !same;) {
    for (; first <= n; first += static_cast<int64_t>(block.size()) / length) {
      bool unused = false;
      if (!grown(unused)) return false;
      const int64_t count = std::min(blockRecords, n - first + 1);
      progress.Show("Packing " + std::to_string(first));
      block.resize(static_cast<size_t>(count * length));
      if (!ReadAll(table, Position(table, first), block.data(), count * length) &&
          !ReadEach(b, first, count, block))
        return false;
      moved.clear();
      int64_t movedTo = 0;
      for (int64_t i = 0; i < count; ++i) {
        const char* record = block.data() + i * length;
        if (record[0] == '*') continue;
        if (++kept == first + i) continue;
        if (moved.empty()) movedTo = kept;
        moved.append(record, static_cast<size_t>(length));
      }
      if (!moved.empty() &&
          Refused(b, writer, writer.WriteAt(Position(table, movedTo), moved), movedTo))
        return false;
    }
    if (!grown(same)) return false;
  }
  if (n > 0) progress.Show("Packing " + std::to_string(n), true);
  return !Refused(b, writer, writer.Finish(kept), kept + 1);
}

bool Zap(Browser& b) {
  if (ui::MenuBox(b.ui, "Zap,Oh No!", "Zap It?").index != 1) return false;
  dbf::CheckedWriter writer(b.table);
  if (Refused(b, writer, writer.Begin(dbf::CheckedWriter::Locking::Whole), 1)) return false;
  b.shared.undo.RecordBarrier("Zap");
  return !Refused(b, writer, writer.Finish(0), 1);
}

}  // namespace

Next RecordFunctions(Browser& b) {
  BrowserState& state = b.state;
  const int64_t before = b.recordCount();
  const bool loaded = before >= 1 && b.LoadCurrentRecord();
  if (!state.fieldView) state.currentRecord = b.RecordUnderCursor();
  const int64_t k = state.currentRecord;

  const ui::MenuChoice choice = ui::MenuBox(b.ui, FunctionItems, "Record Functions:");
  // every function needs records of at least the flag byte
  const bool usable = b.table.header.recordLength() >= 1;
  ProgressLine progress(b.ui);
  bool ending = false;
  switch (usable ? choice.index : 0) {
    case 1:
      Append(b, "Append");
      break;
    case 2:
      if (loaded) b.shared.recordClipboard = b.table.record;
      break;
    case 3:
      Paste(b, k);
      break;
    case 4:
      // on a table without records a blank record, so that the count claims none not there
      if (before == 0)
        Append(b, "Insert");
      else
        Insert(b, k, progress);
      break;
    case 5:
      ending = Eradicate(b, k, progress) || b.recordCount() != before;
      break;
    case 6:
      ending = Pack(b, progress) || b.recordCount() != before;
      break;
    case 7:
      ending = Zap(b) || b.recordCount() != before;
      break;
    default:
      break;
  }
  // the buffer may hold a blank record or a record read during the function
  b.BufferHolds(0);

  const int64_t count = b.recordCount();
  if (count != before || ending) DrawFrame(b.screen, state);
  if (ending && count == 0) return Next::End();
  const int64_t lastRecord = std::max<int64_t>(1, count);
  if (state.fieldView) {
    state.currentRecord = std::clamp<int64_t>(k, 1, lastRecord);
  } else {
    state.topRecord = std::clamp<int64_t>(state.topRecord, 1, lastRecord);
    state.currentRecord = state.topRecord;
  }
  return Next::Redisplay();
}

}  // namespace tabulon::browser
