/*
 * Turns record numbers and field positions into file offsets and buffer ranges, and reads through
 * the table's handle. Whole records land in the table's Record buffer, sized first to the header's
 * record length; the field functions then view or change that buffer in memory only. Reads of the
 * flag or of part of a record go to the file and leave the buffer alone. The change checks return
 * a verdict for the caller to act on before writing, and a separate function words the refusal.
 */
#include "dbf/record_access.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/text.h"

namespace tabulon::dbf {

namespace {

// 0, the errno of a failed call, or -1 when fewer bytes moved than asked for.
int Outcome(int64_t done, int64_t wanted) {
  if (done < 0) return static_cast<int>(-done);
  return done == wanted ? 0 : -1;
}

// The Record buffer is always exactly recordLength bytes, so a write never runs into the
// next record and a read never runs past the buffer.
void FitRecord(Table& table) {
  // Growing keeps the present bytes and adds blanks; shrinking cuts the end off.
  const size_t length = table.header.recordLength();
  if (table.record.size() != length) table.record.resize(length, ' ');
}

struct Range {
  size_t begin = 0;
  size_t count = 0;
};

// Record offsets count from 1 and buffer indexes from 0. The range is clipped to the buffer: with
// 20 bytes, a field at offset 15 and width 10 gives begin 14 and count 6. An unusable field, width
// or offset gives an empty range at 0, which callers can use without a further test.
Range FieldRange(const Table& table, int field, int width) {
  if (field < 1 || field > table.fieldCount() || width <= 0) return {};
  const size_t offset = table.field(field).recordOffset();
  if (offset < 1 || offset > table.record.size()) return {};
  const size_t begin = offset - 1;
  return {begin, std::min(static_cast<size_t>(width), table.record.size() - begin)};
}

}  // namespace

// With a header of 129 bytes and records of 50, record 3 starts at 129 + 2 x 50 = 229. The number
// is not checked here; callers must refuse those below 1.
int64_t RecordPosition(const Table& table, int64_t recordNumber) {
  return static_cast<int64_t>(table.header.headerLength()) +
         (recordNumber - 1) * static_cast<int64_t>(table.header.recordLength());
}

int ReadRecord(Table& table, int64_t recordNumber) {
  // A record length of 0 is refused too: every number would give the same position, with no bytes
  // to ask for.
  if (recordNumber < 1 || table.header.recordLength() == 0) return EINVAL;
  FitRecord(table);
  const auto wanted = static_cast<int64_t>(table.record.size());
  // Read in place: on a short read the bytes beyond what arrived keep their old contents.
  return Outcome(
      table.handle.ReadAt(RecordPosition(table, recordNumber), table.record.data(), wanted),
      wanted);
}

bool RereadCount(Table& table) {
  // Read into a local array first, so a failed or short read leaves the header's count untouched.
  std::array<uint8_t, 4> count{};
  if (table.handle.ReadAt(RecordCountOffset, count.data(), 4) != 4) return false;
  table.header.SetRecordCount(platform::ReadLe32(count, 0));
  return true;
}

std::optional<uint8_t> ReadDeletionFlag(Table& table, int64_t recordNumber) {
  if (recordNumber < 1) return std::nullopt;
  uint8_t flag = 0;
  if (table.handle.ReadAt(RecordPosition(table, recordNumber), &flag, 1) != 1) return std::nullopt;
  return flag;
}

int64_t BytePosition(const Table& table, int64_t recordNumber, int recordOffset) {
  return RecordPosition(table, recordNumber) + recordOffset - 1;
}

namespace {

// How many of count bytes from recordOffset lie inside the record.
int64_t SpanInRecord(const Table& table, int recordOffset, int64_t count) {
  // With records of 50 bytes, 10 bytes from offset 48 are cut to 50 - 48 + 1 = 3.
  const int64_t length = table.header.recordLength();
  if (recordOffset < 1 || recordOffset > length || count <= 0) return 0;
  return std::min<int64_t>(count, length - recordOffset + 1);
}

}  // namespace

std::optional<std::string> ReadRecordBytes(Table& table, int64_t recordNumber, int recordOffset,
                                           int count) {
  if (recordNumber < 1) return std::nullopt;
  std::string bytes(static_cast<size_t>(SpanInRecord(table, recordOffset, count)), '\0');
  const auto wanted = static_cast<int64_t>(bytes.size());
  // A short read gives nothing at all rather than part of the bytes, so a caller never takes
  // padding for stored data.
  if (table.handle.ReadAt(BytePosition(table, recordNumber, recordOffset), bytes.data(), wanted) !=
      wanted)
    return std::nullopt;
  return bytes;
}

ChangeCheck CheckTableChange(Table& table) {
  if (table.handle.readOnly()) return ChangeCheck::ReadOnly;
  switch (table.handle.StillAtPath()) {
    case platform::PathHolds::Same:
      return ChangeCheck::Allowed;
    case platform::PathHolds::Other:
      return ChangeCheck::NotTheTable;
    case platform::PathHolds::Unknown:
      // When it cannot be told which file the path names, the change is refused as Failed.
      break;
  }
  return ChangeCheck::Failed;
}

ChangeCheck CheckChange(Table& table, int64_t recordNumber) {
  if (const ChangeCheck check = CheckTableChange(table); check != ChangeCheck::Allowed)
    return check;
  // The length is asked of the file each time, not derived from the header's record count. A
  // record ending exactly at the end of the file passes: with a 129-byte header and 50-byte
  // records, record 3 needs 279 bytes.
  const int64_t length = table.handle.Length();
  if (length < 0) return ChangeCheck::Failed;
  if (recordNumber < 1 ||
      RecordPosition(table, recordNumber) + table.header.recordLength() > length)
    return ChangeCheck::NotInFile;
  return ChangeCheck::Allowed;
}

std::string ChangeCheckText(ChangeCheck check, const Table& table, int64_t recordNumber) {
  switch (check) {
    case ChangeCheck::ReadOnly:
      return "Read Only: " + table.path;
    case ChangeCheck::NotInFile:
      return "Record #:" + platform::MessageNumber(recordNumber) + " Not In File";
    case ChangeCheck::NotTheTable:
      return "Not The Open Table: " + table.path;
    case ChangeCheck::Locked:
      return TableLockedText;
    case ChangeCheck::Changed:
      return TableChangedText;
    case ChangeCheck::DataFollowsHeader:
      return DataFollowsHeaderText;
    // Allowed has no text of its own and would yield the write error, so call this only for a
    // refused change.
    case ChangeCheck::Allowed:
    case ChangeCheck::Failed:
      break;
  }
  return WriteErrorText(recordNumber);
}

int64_t ReadSpan(Table& table, int64_t fileOffset, void* bytes, int64_t count) {
  // The handle's result is passed on as it is, without Outcome, so the caller must tell a short
  // count from an error itself.
  return table.handle.ReadAt(fileOffset, bytes, count);
}

void BlankRecord(Table& table) {
  table.record.assign(table.header.recordLength(), ' ');
}

// The result views the Record buffer and is not a copy: later changes to the buffer show through
// it, and resizing the buffer can leave it dangling.
std::string_view FieldBytes(const Table& table, int field, int width) {
  const Range range = FieldRange(table, field, width);
  return std::string_view(table.record).substr(range.begin, range.count);
}

std::string_view FieldBytes(const Table& table, int field) {
  // The number is checked before the field is looked up for its length.
  if (field < 1 || field > table.fieldCount()) return {};
  return FieldBytes(table, field, table.field(field).Length());
}

// Bytes shorter than the field leave the rest of it as it was; nothing is padded, so a caller
// replacing a whole value must supply the blanks. The source must not overlap the field in the
// buffer, as memcpy does not allow that.
int PutFieldBytes(Table& table, int field, std::string_view bytes) {
  if (field < 1 || field > table.fieldCount()) return 0;
  const Range range = FieldRange(table, field, table.field(field).Length());
  const size_t count = std::min(range.count, bytes.size());
  if (count > 0) std::memcpy(table.record.data() + range.begin, bytes.data(), count);
  return static_cast<int>(count);
}

std::string ReadErrorText(int64_t recordNumber) {
  return "Read Error On Record #: " + platform::MessageNumber(recordNumber);
}

std::string WriteErrorText(int64_t recordNumber) {
  return "Write Error On Record #: " + platform::MessageNumber(recordNumber);
}

}  // namespace tabulon::dbf
