#include "browser/record_functions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "browser/browse_grid.h"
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
    ui_.screen().PutText(text, StatusRow, 1, ProgressColour);
    ui_.console().Present();
    shown_ = true;
    tick_ = now;
  }

 private:
  ui::Ui& ui_;
  bool shown_ = false;
  uint64_t tick_ = 0;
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

bool Allowed(Browser& b, dbf::ChangeCheck check, int64_t recordNumber) {
  if (check == dbf::ChangeCheck::Allowed) return true;
  Say(b, dbf::ChangeCheckText(check, b.table, recordNumber));
  return false;
}

// The header's record count becomes n on disk and in memory; when the write fails both
// keep the old count.
bool SetCount(dbf::Table& table, int64_t count) {
  const int64_t previous = table.header.recordCount();
  table.header.SetRecordCount(count);
  if (dbf::RewriteHeader(table) == 0) return true;
  table.header.SetRecordCount(previous);
  return false;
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

bool Append(Browser& b, const char* name) {
  dbf::Table& table = b.table;
  const int64_t n = b.recordCount();
  if (!Allowed(b, dbf::CheckTableChange(table), n + 1)) return false;
  if (n >= dbf::MaxRecordCount) {
    Say(b, dbf::WriteErrorText(n));
    return false;
  }
  if (n == 0) {
    // what follows the header may be records under a damaged count: never written over
    const dbf::AppendResult result = dbf::AppendFirstRecord(b.shared.files, table);
    if (result == dbf::AppendResult::DataFollowsHeader) {
      Say(b, dbf::DataFollowsHeaderText);
      return false;
    }
    b.shared.undo.RecordBarrier(name);
    dbf::BlankRecord(table);
    if (result == dbf::AppendResult::Failed) Say(b, dbf::WriteErrorText(1));
    return result == dbf::AppendResult::Appended;
  }
  b.shared.undo.RecordBarrier(name);
  dbf::BlankRecord(table);
  // the record first, over an end-of-file marker that may stand there, then the count
  if (dbf::WriteRecord(table, n + 1) != 0 || !SetCount(table, n + 1)) {
    Say(b, dbf::WriteErrorText(n + 1));
    return false;
  }
  return true;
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
// stops, every record is whole in its old slot, its new slot or the scratch slots.
void Insert(Browser& b, int64_t k, ProgressLine& progress) {
  dbf::Table& table = b.table;
  const int64_t n = b.recordCount();
  if (k < 1 || k > n) return;
  if (!Allowed(b, dbf::CheckChange(table, n), n)) return;
  const int64_t length = table.header.recordLength();
  const int64_t tail = int64_t{n} - k + 1;
  const int64_t scratch = std::min({BlockRecords(length), tail, dbf::MaxRecordCount - 1 - n});
  const int64_t end = Position(table, int64_t{n} + 1);
  const int64_t fileLength = table.handle.Length();
  if (scratch < 1 || fileLength < 0) {
    Say(b, dbf::WriteErrorText(n + 1));
    return;
  }
  // The file's bytes where record n and the scratch slots go, put back afterwards.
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
  int64_t first = int64_t{n} - scratch + 1;
  if (!ReadAll(table, Position(table, first), records, scratch * length)) {
    Say(b, dbf::ReadErrorText(static_cast<int64_t>(first)));
    return;
  }
  std::memcpy(block.data(), records + (scratch - 1) * length, static_cast<size_t>(length));
  auto putBack = [&] {
    dbf::WriteSpan(table, end, after.data(), static_cast<int64_t>(after.size()));
    table.handle.Truncate(fileLength);
  };
  // Record n in its new slot and the block in the scratch slots, all past the count; then
  // the count that holds them.
  b.shared.undo.RecordBarrier("Insert");
  if (dbf::WriteSpan(table, end, block.data(), (1 + scratch) * length) != 0 ||
      !SetCount(table, int64_t{n} + 1 + scratch)) {
    putBack();
    Say(b, dbf::WriteErrorText(n + 1));
    return;
  }
  const int64_t scratchAt = Position(table, int64_t{n} + 2);
  for (int64_t last = n;;) {
    const int64_t count = last - first + 1;
    if (dbf::WriteSpan(table, Position(table, first + 1), records, count * length) != 0) {
      Say(b, dbf::WriteErrorText(static_cast<int64_t>(first + 1)));
      return;
    }
    last = first - 1;
    if (last < k) break;
    first = std::max<int64_t>(k, last - scratch + 1);
    progress.Show(BytesLeftText(FigureAt(total, (int64_t{n} - last) * length)));
    const int64_t bytes = (last - first + 1) * length;
    if (!ReadAll(table, Position(table, first), records, bytes)) {
      Say(b, dbf::ReadErrorText(static_cast<int64_t>(first)));
      return;
    }
    if (dbf::WriteSpan(table, scratchAt, records, bytes) != 0) {
      Say(b, dbf::WriteErrorText(n + 2));
      return;
    }
  }
  progress.Show(BytesLeftText(LastFigure(total)), true);
  if (!SetCount(table, int64_t{n} + 1)) {
    Say(b, dbf::WriteErrorText(n + 1));
    return;
  }
  // Past the records the file holds its own bytes again; it ends no earlier than they do.
  const int64_t kept = static_cast<int64_t>(after.size()) - length;
  if ((kept > 0 && dbf::WriteSpan(table, scratchAt, after.data() + length, kept) != 0) ||
      table.handle.Truncate(std::max(fileLength, scratchAt)) != 0)
    Say(b, dbf::WriteErrorText(n + 2));
}

// The bytes slot n holds after eradicate's move, as pieces of 32,000 bytes through one
// zero-filled transfer buffer leave it: for each byte, the one L bytes further on; past
// the end of the file, the buffer's byte at that place from the latest earlier piece that
// read one there (the file's byte 32,000 x j earlier), or 0 when no piece did.
std::string LastSlot(dbf::Table& table, int64_t k, int64_t fileLength, bool& read) {
  const int64_t length = table.header.recordLength();
  const int64_t n = table.header.recordCount();
  const int64_t end = Position(table, int64_t{n} + 1);
  const int64_t firstSource = Position(table, k) + length;
  const int64_t low = std::max(firstSource, std::min(end, fileLength - FigurePiece));
  const int64_t high = std::min(fileLength, end + length);
  std::string window(static_cast<size_t>(std::max<int64_t>(0, high - low)), '\0');
  read = ReadAll(table, low, window.data(), static_cast<int64_t>(window.size()));
  std::string slot(static_cast<size_t>(length), '\0');
  for (int64_t i = 0; i < length; ++i) {
    int64_t source = end + i;
    while (source >= fileLength) source -= FigurePiece;
    if (source >= firstSource)
      slot[static_cast<size_t>(i)] = window[static_cast<size_t>(source - low)];
  }
  return slot;
}

// Records k + 1..n move one slot towards the start, over record k. The writes go from the
// start on and every record lands before its old slot, so a write cut short leaves each
// record whole in one of its two slots. The count shrinks only once the move is done
// (until then record n stands twice); what followed the records goes into slot n after.
bool Eradicate(Browser& b, int64_t k, ProgressLine& progress) {
  dbf::Table& table = b.table;
  const int64_t n = b.recordCount();
  if (n < 1 || k < 1 || k > n) return false;
  if (!Allowed(b, dbf::CheckChange(table, n), n)) return false;
  const int64_t length = table.header.recordLength();
  const int64_t fileLength = table.handle.Length();
  bool read = fileLength >= 0;
  const std::string lastSlot = read ? LastSlot(table, k, fileLength, read) : std::string();
  if (!read) {
    Say(b, dbf::ReadErrorText(n));
    return false;
  }
  b.shared.undo.RecordBarrier("Eradicate");
  const int64_t total = (int64_t{n} - k + 1) * length;
  progress.Show(BytesLeftText(total));
  const int64_t blockRecords = BlockRecords(length);
  std::string block;
  for (int64_t first = int64_t{k} + 1; first <= n; first += blockRecords) {
    const int64_t bytes = std::min(blockRecords, int64_t{n} - first + 1) * length;
    progress.Show(BytesLeftText(FigureAt(total, (first - k - 1) * length)));
    block.resize(static_cast<size_t>(bytes));
    if (!ReadAll(table, Position(table, first), block.data(), bytes)) {
      Say(b, dbf::ReadErrorText(static_cast<int64_t>(first)));
      return false;
    }
    if (dbf::WriteSpan(table, Position(table, first - 1), block.data(), bytes) != 0) {
      Say(b, dbf::WriteErrorText(static_cast<int64_t>(first - 1)));
      return false;
    }
  }
  progress.Show(BytesLeftText(LastFigure(total)), true);
  if (!SetCount(table, int64_t{n} - 1)) {
    Say(b, dbf::WriteErrorText(n));
    return false;
  }
  if (dbf::WriteSpan(table, Position(table, n), lastSlot.data(), length) != 0)
    Say(b, dbf::WriteErrorText(n));
  return true;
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
// not written. The count drops only at the end, with the header written first.
bool Pack(Browser& b, ProgressLine& progress) {
  dbf::Table& table = b.table;
  const int64_t n = b.recordCount();
  if (!Allowed(b, n > 0 ? dbf::CheckChange(table, n) : dbf::CheckTableChange(table), n))
    return false;
  b.shared.undo.RecordBarrier("Pack");
  const int64_t length = table.header.recordLength();
  const int64_t blockRecords = BlockRecords(length);
  std::string block;
  std::string moved;
  int64_t kept = 0;
  for (int64_t first = 1; first <= n; first += blockRecords) {
    const int64_t count = std::min(blockRecords, int64_t{n} - first + 1);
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
    if (!moved.empty() && dbf::WriteSpan(table, Position(table, movedTo), moved.data(),
                                         static_cast<int64_t>(moved.size())) != 0) {
      Say(b, dbf::WriteErrorText(static_cast<int64_t>(movedTo)));
      return false;
    }
  }
  if (n > 0) progress.Show("Packing " + std::to_string(n), true);
  if (dbf::TruncateAfter(table, static_cast<int64_t>(kept)) != 0) {
    Say(b, dbf::WriteErrorText(static_cast<int64_t>(kept + 1)));
    return false;
  }
  return true;
}

bool Zap(Browser& b) {
  if (ui::MenuBox(b.ui, "Zap,Oh No!", "Zap It?").index != 1) return false;
  dbf::Table& table = b.table;
  if (!Allowed(b, dbf::CheckTableChange(table), 1)) return false;
  b.shared.undo.RecordBarrier("Zap");
  if (dbf::TruncateAfter(table, 0) != 0) {
    Say(b, dbf::WriteErrorText(1));
    return false;
  }
  return true;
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
