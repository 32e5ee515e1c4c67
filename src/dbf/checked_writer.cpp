/*
 * Carries out changes to an open table along two paths that share one writer object. Stored
 * records change through Check and then Write: Check sets the file position up to which Write may
 * go, and Write feeds the undo step. The table's end changes after Begin, which keeps the count
 * and size it reads as the expected end; later calls read both again, compare, and move that
 * expectation along with the writer's own writes. Settle and PutBack are the ways back when such a
 * change is broken off. AppendBlankRecord runs the whole sequence for one record.
 */
#include "dbf/checked_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dbf/format.h"
#include "platform/text.h"

namespace tabulon::dbf {

namespace {

// Bytes 0-11: the version, the date, the count and the two lengths.
constexpr int64_t LeadingBytes = 12;

// Any other number of bytes is a failure, even though a short write may already have altered part
// of the file.
bool WrittenWhole(int64_t done, size_t wanted) {
  return done == static_cast<int64_t>(wanted);
}

// The watch learns of the bytes that took other values: from the first byte that differs
// to the last one.
void TellChanged(const Table& table, int64_t fileOffset, std::string_view before,
                 std::string_view after) {
  if (table.watch == nullptr) return;
  size_t first = 0;
  // Scans from the front, then from the back: "ABCD" becoming "ABXD" gives first 2 and end 3, so
  // one byte is told, at fileOffset + 2. Where before is shorter than after, the back scan stops
  // at once and the extra bytes count as changed.
  size_t end = after.size();
  while (first < end && first < before.size() && before[first] == after[first]) ++first;
  while (end > first && end <= before.size() && before[end - 1] == after[end - 1]) --end;
  // Equal bytes leave first at end, and the watch hears nothing.
  if (first < end)
    table.watch->Written(table, fileOffset + static_cast<int64_t>(first),
                         static_cast<int64_t>(end - first));
}

}  // namespace

CheckedWriter::CheckedWriter(Table& table, std::string undoWhat)
    : table_(table), undoWhat_(std::move(undoWhat)) {}

CheckedWriter::~CheckedWriter() {
  // locked_ is set only when the lock was really obtained, so a file system without locks gets no
  // unlock call.
  if (locked_) table_.handle.UnlockWhole();
}

// Fills now from the file and compares the two length fields with those in the header in memory. A
// file shorter than the 12 leading bytes counts as unreadable; lengthsSame is then left as the
// caller set it.
bool CheckedWriter::ReadEnd(TableEnd& now, bool& lengthsSame) {
  now.size = table_.handle.Length();
  std::array<uint8_t, LeadingBytes> leading{};
  if (now.size < 0 || table_.handle.ReadAt(0, leading.data(), LeadingBytes) != LeadingBytes)
    return false;
  now.count = platform::ReadLe32(leading, RecordCountOffset);
  lengthsSame = std::equal(leading.begin() + HeaderLengthOffset, leading.end(),
                           table_.header.bytes.begin() + HeaderLengthOffset);
  return true;
}

ChangeCheck CheckedWriter::Check(int64_t lastRecord) {
  // Withdrawn first, so that after a failed check every Write is refused until another check
  // succeeds.
  checkedEnd_ = -1;
  int64_t size = -1;
  if (begun_) {
    // a pass leaves what was appended meanwhile; a cut ends it
    TableEnd now;
    // Grew is let through: records added at the end do not move the stored ones. The size found
    // here is the one the range is tested against.
    const EndChange change = Compare(&now);
    if (change == EndChange::Failed) return ChangeCheck::Failed;
    if (change == EndChange::Changed) return ChangeCheck::Changed;
    size = now.size;
  } else {
    size = table_.handle.Length();
    if (size < 0) return ChangeCheck::Failed;
  }
  // after the size: a file put in the table's place meanwhile is seen
  if (const ChangeCheck check = CheckTableChange(table_); check != ChangeCheck::Allowed)
    return check;
  // One past the last byte of lastRecord. With a header of 97 bytes and records of 20, lastRecord
  // 3 gives 157, where record 4 would start.
  const int64_t end = RecordPosition(table_, lastRecord + 1);
  if (lastRecord < 1 || end > size) return ChangeCheck::NotInFile;
  // Made at the first check that gets this far and kept by later ones, so that a pass over many
  // blocks ends up as one undo step.
  if (!undoWhat_.empty() && !step_) {
    const std::optional<platform::FileIdentity> identity = table_.handle.Identity();
    if (!identity) return ChangeCheck::Failed;
    step_.emplace(table_.path, *identity, undoWhat_);
  }
  checkedEnd_ = end;
  // the writes made so far all landed within the file
  writtenEnd_ = -1;
  return ChangeCheck::Allowed;
}

ChangeCheck CheckedWriter::Write(int64_t recordNumber, int recordOffset, std::string_view bytes,
                                 std::optional<std::string_view> replaced) {
  // Offsets count from 1, hence the minus 1: with a header of 97 and records of 20, record 2 at
  // offset 1 is byte 117, its flag.
  const int64_t at = RecordPosition(table_, recordNumber) + recordOffset - 1;
  const auto count = static_cast<int64_t>(bytes.size());
  // Without a successful Check the limit is -1, which no position passes.
  if (recordNumber < 1 || recordOffset < 1 || at + count > checkedEnd_)
    return ChangeCheck::NotInFile;
  if (count == 0) return ChangeCheck::Allowed;
  std::string old;
  if (!replaced) {
    old.resize(bytes.size());
    if (table_.handle.ReadAt(at, old.data(), count) != count) return ChangeCheck::Failed;
    // replaced now views old, which therefore has to outlive the calls below that read it.
    replaced = old;
  }
  if (!WrittenWhole(table_.handle.WriteAt(at, bytes.data(), count), bytes.size()))
    return ChangeCheck::Failed;
  // Reached only after a whole write: the tally, the furthest end, the watch and the undo step all
  // describe bytes known to be in the file.
  ++writes_;
  writtenEnd_ = std::max(writtenEnd_, at + count);
  TellChanged(table_, at, *replaced, bytes);
  if (step_) step_->Add(at, *replaced, bytes);
  return ChangeCheck::Allowed;
}

std::optional<UndoStep> CheckedWriter::TakeUndoStep() {
  std::optional<UndoStep> step = std::move(step_);
  // Moving from an optional leaves it engaged, so the reset is what lets the next Check start a
  // fresh step.
  step_.reset();
  // Check makes the step before anything is written, so a step may exist with no regions.
  if (step && step->regionCount() == 0) return std::nullopt;
  return step;
}

ChangeCheck CheckedWriter::Begin(Locking locking) {
  if (const ChangeCheck check = CheckTableChange(table_); check != ChangeCheck::Allowed)
    return check;
  // A second Begin on the same writer keeps the lock it already has.
  if (locking == Locking::Whole && !locked_) {
    switch (table_.handle.LockWhole()) {
      case platform::LockResult::Locked:
        locked_ = true;
        break;
      case platform::LockResult::HeldByOther:
        return ChangeCheck::Locked;
      case platform::LockResult::Unsupported:
        break;
      case platform::LockResult::Failed:
        return ChangeCheck::Failed;
    }
  }
  // Read after the lock is taken, so that the expected end is not one that another locking program
  // was still changing.
  TableEnd now;
  bool lengthsSame = false;
  if (!ReadEnd(now, lengthsSame)) return ChangeCheck::Failed;
  // records of other lengths, or at another offset: none of the positions hold
  if (!lengthsSame) return ChangeCheck::Changed;
  table_.header.SetRecordCount(now.count);
  held_ = RecordsHeld(table_.handle, table_.header, now.size);
  if (held_ < 0) return ChangeCheck::Failed;
  end_ = now;
  // Set last: from here on Check, Finish and EndAt compare with end_, which until now held only
  // zeros.
  begun_ = true;
  return ChangeCheck::Allowed;
}

EndChange CheckedWriter::Compare(TableEnd* now) {
  TableEnd found;
  bool lengthsSame = false;
  if (!ReadEnd(found, lengthsSame)) return EndChange::Failed;
  // Handed out before the verdict, so the caller has the new end for Grew and Changed as well.
  if (now) *now = found;
  if (!lengthsSame) return EndChange::Changed;
  if (found == end_) return EndChange::Same;
  // Both must be at least as large. A longer file with a smaller count is Changed, as is a larger
  // count in a shorter file.
  if (found.size >= end_.size && found.count >= end_.count) return EndChange::Grew;
  return EndChange::Changed;
}

// Stricter than Check: growth is refused too, because a change of the table's end could write over
// or cut off the appended records.
ChangeCheck CheckedWriter::Verify() {
  switch (Compare()) {
    case EndChange::Same:
      // a table put in another file's place is the other program's now: nothing more
      // written; looked at last, as late as it can be
      return CheckTableChange(table_);
    case EndChange::Failed:
      return ChangeCheck::Failed;
    case EndChange::Grew:
    case EndChange::Changed:
      break;
  }
  return ChangeCheck::Changed;
}

ChangeCheck CheckedWriter::Accept(const TableEnd& now) {
  TableHeader counted = table_.header;
  counted.SetRecordCount(now.count);
  const int64_t held = RecordsHeld(table_.handle, counted, now.size);
  if (held < 0) return ChangeCheck::Failed;
  end_ = now;
  held_ = held;
  return ChangeCheck::Allowed;
}

ChangeCheck CheckedWriter::WriteAt(int64_t fileOffset, std::string_view bytes) {
  if (fileOffset < 0) return ChangeCheck::Failed;
  const auto count = static_cast<int64_t>(bytes.size());
  if (!WrittenWhole(table_.handle.WriteAt(fileOffset, bytes.data(), count), bytes.size()))
    return ChangeCheck::Failed;
  // The old bytes are not read here, so the whole range is reported, not just the part that
  // differs.
  if (table_.watch != nullptr && count > 0) table_.watch->Written(table_, fileOffset, count);
  // A write inside the file leaves the size alone, one past it raises it. The next Verify then
  // sees this writer's own growth as Same.
  end_.size = std::max(end_.size, fileOffset + count);
  return ChangeCheck::Allowed;
}

ChangeCheck CheckedWriter::WriteCount(int64_t count) {
  if (count < 0 || count > MaxRecordCount) return ChangeCheck::Failed;
  std::array<uint8_t, 4> bytes{};
  platform::WriteLe32(bytes, 0, static_cast<uint32_t>(count));
  if (table_.handle.WriteAt(RecordCountOffset, bytes.data(), 4) != 4) return ChangeCheck::Failed;
  // the records the table holds are others now
  if (table_.watch != nullptr && count != table_.header.recordCount())
    table_.watch->Written(table_, RecordCountOffset, 4);
  // Both follow only after the bytes are written; with end_ left behind, the next Verify would
  // take this count for another program's change.
  table_.header.SetRecordCount(count);
  end_.count = count;
  return ChangeCheck::Allowed;
}

ChangeCheck CheckedWriter::Finish(int64_t records, bool markerWritten) {
  if (begun_) {
    if (const ChangeCheck check = Verify(); check != ChangeCheck::Allowed) return check;
  }
  // The count goes down before the file is cut. When 100 records become 90, a stop in between
  // leaves surplus bytes after the counted records, not a header claiming records that are gone.
  if (const ChangeCheck check = WriteCount(records); check != ChangeCheck::Allowed) return check;
  if (const ChangeCheck check = EndAt(RecordPosition(table_, records + 1), markerWritten);
      check != ChangeCheck::Allowed)
    return check;
  held_ = records;
  return ChangeCheck::Allowed;
}

ChangeCheck CheckedWriter::EndAt(int64_t markerAt, bool markerWritten) {
  const char marker = static_cast<char>(EndOfFileMarker);
  if (!markerWritten) {
    if (const ChangeCheck check = WriteAt(markerAt, std::string_view(&marker, 1));
        check != ChangeCheck::Allowed)
      return check;
  }
  // as late as it can be: what another program added before it is never cut
  if (begun_) {
    if (const ChangeCheck check = Verify(); check != ChangeCheck::Allowed) return check;
  }
  // The marker itself is kept: with markerAt 157 the file ends up 158 bytes long.
  if (table_.handle.Truncate(markerAt + 1) != 0) return ChangeCheck::Failed;
  end_.size = markerAt + 1;
  return ChangeCheck::Allowed;
}

ChangeCheck CheckedWriter::PutBack(int64_t fileOffset, std::string_view bytes, int64_t length) {
  // a write that failed part way may have made the file longer than end() says
  TableEnd now;
  bool lengthsSame = false;
  if (!ReadEnd(now, lengthsSame)) return ChangeCheck::Failed;
  // The size is only tested for being too small, since a partial write may have left any greater
  // length. A different count means another program has taken over the end.
  if (!lengthsSame || now.count != end_.count || now.size < length) return ChangeCheck::Changed;
  if (const ChangeCheck check = WriteAt(fileOffset, bytes); check != ChangeCheck::Allowed)
    return check;
  if (table_.handle.Truncate(length) != 0) return ChangeCheck::Failed;
  end_.size = length;
  return ChangeCheck::Allowed;
}

void CheckedWriter::CutRegrown() {
  if (writtenEnd_ < 0) return;
  const int64_t size = table_.handle.Length();
  TableEnd now;
  bool lengthsSame = false;
  // Goes on only if the file is shorter than expected, so it was cut, and yet ends exactly at this
  // writer's last write. Without Begin the expected size is 0 and nothing is ever cut here.
  if (size != writtenEnd_ || size >= end_.size || !ReadEnd(now, lengthsSame) || !lengthsSame ||
      now.size != size)
    return;
  const int64_t headerLength = table_.header.headerLength();
  const int64_t length = table_.header.recordLength();
  const int64_t counted = RecordPosition(table_, now.count + 1);
  // A record length of 0 would divide by zero below, and counted records are never examined or
  // cut.
  if (length <= 0 || size <= counted) return;
  // from the end back: the first byte that no such write or hole explains
  constexpr int64_t Chunk = 64 * 1024;
  std::string bytes;
  int64_t regrownFrom = counted;
  // regrownFrom still at counted means that no unexplained byte has turned up; a find always sets
  // it at least one higher, which ends the loop.
  for (int64_t end = size; end > counted && regrownFrom == counted;) {
    const int64_t begin = std::max(counted, end - Chunk);
    bytes.resize(static_cast<size_t>(end - begin));
    if (table_.handle.ReadAt(begin, bytes.data(), end - begin) != end - begin) return;
    for (int64_t o = end - 1; o >= begin; --o) {
      const char c = bytes[static_cast<size_t>(o - begin)];
      const bool flagByte = (o - headerLength) % length == 0;
      if (c == 0 || (flagByte && (c == '*' || c == ' ' || c == static_cast<char>(EndOfFileMarker))))
        continue;
      regrownFrom = o + 1;
      break;
    }
    end = begin;
  }
  // from a record's start on
  const int64_t into = (regrownFrom - headerLength) % length;
  // Rounds up to the next record start, so a record with real data stays whole. Header 97, records
  // of 20, last data byte 130: regrownFrom 131, into 14, moved on by 6 to 137, the start of record
  // 3.
  if (into != 0) regrownFrom += length - into;
  if (regrownFrom >= size) return;
  const char marker = static_cast<char>(EndOfFileMarker);
  // Cut only once the marker is in place.
  if (table_.handle.WriteAt(regrownFrom, &marker, 1) == 1) table_.handle.Truncate(regrownFrom + 1);
}

ChangeCheck CheckedWriter::Settle() {
  // Has to come before Accept, which replaces the expected size that CutRegrown compares with.
  CutRegrown();
  TableEnd now;
  bool lengthsSame = false;
  if (!ReadEnd(now, lengthsSame)) return ChangeCheck::Failed;
  if (!lengthsSame) return ChangeCheck::Changed;
  if (const ChangeCheck check = Accept(now); check != ChangeCheck::Allowed) return check;
  // With 100 counted and 80 held, 80 is written; when they agree only the header in memory needs
  // the count.
  if (held_ != now.count) return WriteCount(held_);
  table_.header.SetRecordCount(held_);
  return ChangeCheck::Allowed;
}

ChangeCheck AppendBlankRecord(Table& table, int64_t* recordNumber) {
  CheckedWriter writer(table);
  if (const ChangeCheck check = writer.Begin(CheckedWriter::Locking::Whole);
      check != ChangeCheck::Allowed)
    return check;
  const int64_t count = writer.end().count;
  const int64_t held = writer.held();
  const int64_t length = table.header.recordLength();
  // records under a count of 0 are damage this append must not write over or count
  if (count == 0 && held > 0) return ChangeCheck::DataFollowsHeader;
  if (held < count) return ChangeCheck::NotInFile;
  if (held >= MaxRecordCount || length <= 0) return ChangeCheck::Failed;
  // Numbered after the records held, not those counted: with 5 counted and 7 held, the new one is
  // 8 and the new count takes in 6 and 7 as well.
  const int64_t number = held + 1;
  if (recordNumber) *recordNumber = number;

  // what the record and its marker go over, to put back on failure
  const int64_t at = RecordPosition(table, number);
  const int64_t oldSize = writer.end().size;
  // Only bytes that exist can be saved: 1 when the file ends in its marker, 0 when it ends with
  // the last record, at most a record and its marker when more follows.
  std::string old(static_cast<size_t>(std::clamp<int64_t>(oldSize - at, 0, length + 1)), '\0');
  if (table.handle.ReadAt(at, old.data(), static_cast<int64_t>(old.size())) !=
      static_cast<int64_t>(old.size()))
    return ChangeCheck::Failed;

  std::string bytes(static_cast<size_t>(length), ' ');
  bytes += static_cast<char>(EndOfFileMarker);
  // the record and its marker first, then the count that covers it, the cut last
  ChangeCheck check = writer.WriteAt(at, bytes);
  // The marker went out with the record, so Finish is told not to write it again.
  if (check == ChangeCheck::Allowed) check = writer.Finish(number, true);
  if (check == ChangeCheck::Allowed) return check;
  if (check == ChangeCheck::Changed) {
    writer.Settle();
    return check;
  }
  // the count was not written: the file as it was
  if (table.header.recordCount() != number) writer.PutBack(at, old, oldSize);
  return check;
}

ChangeCheck AppendBlankRecord(const platform::Files& files, Table& table) {
  int error = 0;
  std::optional<platform::File> file =
      files.Open(table.path, platform::OpenMode::ReadWrite, &error);
  if (!file) return error == EACCES || error == EROFS ? ChangeCheck::ReadOnly : ChangeCheck::Failed;
  table.handle = std::move(*file);
  const ChangeCheck check = AppendBlankRecord(table);
  // The writer inside the call above is gone by now, so its lock was released while the file was
  // still open.
  table.handle.Close();
  return check;
}

}  // namespace tabulon::dbf
