#include "dbf/format.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string_view>

#include "dbf/number_text.h"
#include "platform/text.h"

namespace tabulon::dbf {

namespace {

// The file's name without its directory, as messages name a table.
std::string ShownName(const Table& table) {
  const std::string& path = table.path.empty() ? table.handle.path() : table.path;
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Values that would put records over the header or divide by zero. A count is never
// refused for its size: one the file cannot hold opens, and the records past the end give
// their read errors.
Refusal RefusalOfValues(const TableHeader& header) {
  // A header length below 32 puts record 1 over the header itself: writing it would
  // destroy the record count and lengths.
  if (header.headerLength() < HeaderSize) return Refusal::HeaderLength;
  // no record is shorter than its deletion flag
  if (header.recordLength() == 0) return Refusal::RecordLength;
  return Refusal::None;
}

// A dBASE II file has version byte 2, a 2-byte record count at offset 1 and 16-byte
// descriptors from offset 8, so bytes 8-9 read as a dBASE III header length are the first
// field name's letters. Such a header is refused when its values cannot fit the file, so a
// later table that merely carries version byte 2 still opens.
bool OtherLayout(const TableHeader& header, int64_t fileLength) {
  if (fileLength < 0) return true;
  const int64_t dataEnd = static_cast<int64_t>(header.headerLength()) +
                          static_cast<int64_t>(header.recordCount()) * header.recordLength();
  return header.headerLength() > fileLength || dataEnd > fileLength + 1;
}

// Level 7 (version byte 4, or 0x8C with a memo file): a 68-byte header (the usual 32
// bytes, a 32-byte language driver name, 4 reserved) and 48-byte descriptors. Descriptor
// bytes: 0-31 name, NUL-padded; 32 type; 33 length; 34 decimals; 35-36 reserved; 37
// production index flag; 38-39 reserved; 40-43 next autoincrement value; 44-47 reserved.
// The list ends at 0x0D; the field properties follow it inside the header length.
constexpr int Level7HeaderSize = 68;
constexpr int Level7DescriptorSize = 48;
constexpr int Level7NameSize = 32;
// The type letters of the level-7 layout; a table with any other is refused, since its
// record layout would be a guess.
constexpr std::string_view Level7Types = "CNFLDMBG@I+O";

std::string NameBefore(const uint8_t* bytes, size_t size) {
  const auto* begin = reinterpret_cast<const char*>(bytes);
  const auto* nul = static_cast<const char*>(std::memchr(begin, '\0', size));
  return platform::TrimRight(
      std::string_view(begin, nul ? static_cast<size_t>(nul - begin) : size));
}

// The descriptors of a level-7 table, each made into the 32-byte form the rest of the
// program reads: the name's first 11 bytes, the type at 11, length at 16, decimals at 17.
HeadResult ReadLevel7Head(platform::File& file, Table& table) {
  const TableHeader& header = table.header;
  // Room for the 68 bytes and the terminator, or the records would lie over them.
  if (header.headerLength() < Level7HeaderSize + 1) return HeadResult::Refused;
  std::vector<uint8_t> area(static_cast<size_t>(header.headerLength() - Level7HeaderSize));
  const int64_t got = file.ReadAt(Level7HeaderSize, area.data(), static_cast<int64_t>(area.size()));
  if (got < 0) return HeadResult::FieldsFailure;

  std::vector<FieldDescriptor> fields(1);
  std::vector<std::string> names(1);
  for (size_t at = 0;; at += Level7DescriptorSize) {
    if (static_cast<int64_t>(at) >= got) return HeadResult::FieldsFailure;
    if (area[at] == DescriptorTerminator) break;
    // A descriptor that leaves no room for the terminator inside the header length: the
    // first record would start on the list.
    if (at + Level7DescriptorSize >= area.size()) return HeadResult::Refused;
    if (static_cast<int64_t>(at + Level7DescriptorSize) > got) return HeadResult::FieldsFailure;
    const uint8_t* descriptor = &area[at];
    const uint8_t type = descriptor[32];
    if (Level7Types.find(static_cast<char>(type)) == std::string_view::npos) {
      table.descriptorRefusal =
          ShownName(table) + " Unknown Field Type: " + std::string(1, static_cast<char>(type));
      return HeadResult::Refused;
    }
    FieldDescriptor field;
    std::memcpy(field.bytes.data(), descriptor, 11);
    field.bytes[11] = type;
    field.bytes[16] = descriptor[33];
    field.bytes[17] = descriptor[34];
    fields.push_back(field);
    names.push_back(NameBefore(descriptor, Level7NameSize));
  }
  table.fields = std::move(fields);
  table.longNames = std::move(names);
  table.record.assign(static_cast<size_t>(header.recordLength()), ' ');
  return HeadResult::Ok;
}

}  // namespace

bool IsLevel7(const TableHeader& header) {
  return header.version() == 0x04 || header.version() == 0x8C;
}

int64_t TableHeader::recordCount() const {
  return platform::ReadLe32(bytes, RecordCountOffset);
}

void TableHeader::SetRecordCount(int64_t count) {
  assert(count >= 0 && count <= MaxRecordCount);
  platform::WriteLe32(bytes, RecordCountOffset, static_cast<uint32_t>(count));
}

uint16_t TableHeader::headerLength() const {
  return platform::ReadLe16(bytes, HeaderLengthOffset);
}

uint16_t TableHeader::recordLength() const {
  return platform::ReadLe16(bytes, RecordLengthOffset);
}

int FieldDescriptor::Length() const {
  return type() == 'C' ? lengthByte() + 256 * decimalsByte() : lengthByte();
}

uint16_t FieldDescriptor::recordOffset() const {
  return platform::ReadLe16(bytes, 12);
}
void FieldDescriptor::SetRecordOffset(uint16_t value) {
  platform::WriteLe16(bytes, 12, value);
}
uint16_t FieldDescriptor::displayWidth() const {
  return platform::ReadLe16(bytes, 14);
}
void FieldDescriptor::SetDisplayWidth(uint16_t value) {
  platform::WriteLe16(bytes, 14, value);
}
uint16_t FieldDescriptor::gridColumn() const {
  return platform::ReadLe16(bytes, 18);
}
void FieldDescriptor::SetGridColumn(uint16_t value) {
  platform::WriteLe16(bytes, 18, value);
}
uint16_t FieldDescriptor::gridLine() const {
  return platform::ReadLe16(bytes, 20);
}
void FieldDescriptor::SetGridLine(uint16_t value) {
  platform::WriteLe16(bytes, 20, value);
}

std::optional<int64_t> TerminatorOffset(std::span<const uint8_t> fileStart) {
  for (size_t at = HeaderSize; at < fileStart.size(); at += DescriptorSize) {
    if (fileStart[at] == DescriptorTerminator) return static_cast<int64_t>(at);
  }
  return std::nullopt;
}

bool HasBacklink(uint8_t version) {
  return version == 0x30 || version == 0x31 || version == 0x32;
}

int FieldCount(const TableHeader& header) {
  const int headerLength = header.headerLength();
  return headerLength < 33 ? 0 : (headerLength - 33) / 32;
}

HeadResult ReadTableHead(platform::File& file, Table& table) {
  table.fields.assign(1, FieldDescriptor{});
  table.longNames.clear();
  table.descriptorRefusal.clear();

  TableHeader header;
  if (file.ReadAt(0, header.bytes.data(), HeaderSize) != HeaderSize)
    return HeadResult::HeaderFailure;
  table.header = header;

  if (RefusalOfValues(header) != Refusal::None) return HeadResult::Refused;
  if (header.version() == 0x02 && OtherLayout(header, file.Length())) return HeadResult::Refused;
  if (IsLevel7(header)) return ReadLevel7Head(file, table);

  // At most 2,046 descriptors: the header length is an unsigned 16-bit value. A header length
  // that leaves no room for one descriptor still has its first slot looked at: the list
  // always begins at offset 32, with a descriptor or the terminator, and the records must
  // not start on it.
  const int n = FieldCount(header);
  const int slots = header.headerLength() < HeaderSize + DescriptorSize ? std::max(n, 1) : n;
  std::vector<uint8_t> area(static_cast<size_t>(slots) * DescriptorSize);
  const int64_t got = area.empty() ? 0 : file.ReadAt(HeaderSize, area.data(), area.size());
  if (got < 0) return HeadResult::FieldsFailure;

  // The list ends at the terminator when one stands at a descriptor's first byte: tables
  // that keep more bytes after it inside the header length (263 for Visual FoxPro) would
  // otherwise show phantom fields. A descriptor that is cut short, or a read that ends
  // before the terminator, is a fields failure.
  std::vector<uint8_t> start(HeaderSize + static_cast<size_t>(got));
  if (got > 0) std::memcpy(start.data() + HeaderSize, area.data(), static_cast<size_t>(got));
  const std::optional<int64_t> terminator = TerminatorOffset(start);
  std::vector<FieldDescriptor> fields(1);
  int64_t descriptorsEnd = HeaderSize;  // just past the descriptors and terminator read
  for (int i = 0; i < slots; ++i) {
    const int64_t at = static_cast<int64_t>(i) * DescriptorSize;
    if (at >= got) {
      if (i < n) return HeadResult::FieldsFailure;
      break;
    }
    if (terminator == HeaderSize + at) {
      descriptorsEnd = HeaderSize + at + 1;
      break;
    }
    descriptorsEnd = HeaderSize + at + DescriptorSize;
    if (i >= n) break;  // the looked-at first slot is no field of the table
    if (at + DescriptorSize > got) return HeadResult::FieldsFailure;
    FieldDescriptor field;
    std::memcpy(field.bytes.data(), &area[static_cast<size_t>(at)], DescriptorSize);
    fields.push_back(field);
  }
  // Records that start inside the descriptors or on the terminator would overwrite them
  // (Del writes "*" over a field name).
  if (header.headerLength() < descriptorsEnd) return HeadResult::Refused;
  table.fields = std::move(fields);
  table.record.assign(static_cast<size_t>(header.recordLength()), ' ');
  return HeadResult::Ok;
}

Refusal RefusalOf(const Table& table) {
  const Refusal ofValues = RefusalOfValues(table.header);
  if (ofValues != Refusal::None) return ofValues;
  // The values pass, so a version 2 header was refused for the dBASE II layout; any
  // other for records that would start over its descriptors.
  return table.header.version() == 0x02 ? Refusal::OtherLayout : Refusal::HeaderLength;
}

std::string RefusalText(const Table& table) {
  // a level-7 table refused for its descriptors says why itself
  if (!table.descriptorRefusal.empty()) return table.descriptorRefusal;
  const TableHeader& header = table.header;
  const std::string name = ShownName(table);
  switch (RefusalOf(table)) {
    case Refusal::HeaderLength:
    case Refusal::None:
      return name + " Bad Header Length=" + platform::MessageNumber(header.headerLength());
    case Refusal::RecordLength:
      return name + " Bad Record Length=" + platform::MessageNumber(header.recordLength());
    case Refusal::OtherLayout:
      break;
  }
  return name + " Is Not A dBASE III Table";
}

std::string FieldName(const FieldDescriptor& field) {
  std::string name = DisplayName(field);
  size_t end = name.find('\0');
  if (end != std::string::npos) name.resize(end);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name;
}

std::string FieldName(const Table& table, int i) {
  if (i < 1 || i > table.fieldCount()) return {};
  if (static_cast<size_t>(i) < table.longNames.size())
    return table.longNames[static_cast<size_t>(i)];
  return FieldName(table.field(i));
}

std::string DisplayName(const FieldDescriptor& field) {
  const auto* begin = reinterpret_cast<const char*>(field.bytes.data());
  const auto* nul = static_cast<const char*>(std::memchr(begin, '\0', 11));
  std::string name(begin, nul ? static_cast<size_t>(nul - begin) : 11);
  name.resize(11, ' ');
  return name;
}

int NameColumnWidth(const Table& table) {
  constexpr size_t ShortName = 11;
  constexpr size_t LongestName = 32;
  if (table.longNames.empty()) return static_cast<int>(ShortName);
  size_t longest = 0;
  for (int i = 1; i <= table.fieldCount(); ++i)
    longest = std::max(longest, std::min(FieldName(table, i).size(), LongestName));
  return static_cast<int>(std::max(ShortName, longest + 1));
}

std::string ListedName(const Table& table, int i, int width) {
  std::string name = table.longNames.empty() ? DisplayName(table.field(i)) : FieldName(table, i);
  name.resize(static_cast<size_t>(width), ' ');
  return name;
}

int ComputeLayout(Table& table) {
  int sum = 0;
  for (int i = 1; i <= table.fieldCount(); ++i) {
    FieldDescriptor& field = table.field(i);
    const int length = field.Length();
    field.SetDisplayWidth(static_cast<uint16_t>(length));
    // Saturates where a 16-bit offset cannot hold the position: such a field starts at
    // the last byte a record can have (a record length is at most 65,535) or past it, in a
    // table whose fields add up to more than its record length, instead of wrapping onto
    // the first fields' bytes.
    field.SetRecordOffset(static_cast<uint16_t>(std::min(sum + 2, 0xFFFF)));
    field.SetKeyField(false);
    sum += length;
  }
  return sum;
}

bool CheckRecordLength(const Table& table, int sum) {
  return 1 + static_cast<int64_t>(sum) == table.header.recordLength();
}

std::string RecordLengthWrongMessage(const Table& table, int sum) {
  return std::string(RecordLengthWrongText) + " Header " +
         std::to_string(table.header.recordLength()) + ", Fields " +
         std::to_string(1 + static_cast<int64_t>(sum));
}

RecordArea MeasureRecordArea(int64_t fileSize, int64_t headerLength, int64_t recordLength,
                             bool lastByteIsMarker) {
  RecordArea area;
  int64_t size = fileSize;
  if (size < headerLength) {
    area.sizeAgrees = false;
  } else if ((size - headerLength) % recordLength != 0) {
    area.markerTaken = size > 0 && lastByteIsMarker;
    if (area.markerTaken) --size;
    area.sizeAgrees = area.markerTaken;
  } else {
    area.sizeAgrees = true;
  }
  // A file cut inside its header area has room for no record, not for a negative number.
  const int64_t data = std::max<int64_t>(size - headerLength, 0);
  area.records = data / recordLength;
  area.partBytes = data % recordLength;
  return area;
}

std::optional<GarbageTail> FindGarbageTail(platform::File& file, int64_t headerLength,
                                           int64_t recordLength, int64_t recordCount,
                                           int64_t fileSize) {
  if (recordLength <= 0 || headerLength < 0 || recordCount < 0) return std::nullopt;
  const int64_t countedEnd = headerLength + recordCount * recordLength;
  if (fileSize - countedEnd < recordLength) return std::nullopt;
  constexpr int64_t Chunk = 64 * 1024;
  std::vector<char> bytes;
  // the first byte after the last one that is neither 0x00 nor 0x1A
  int64_t garbageFrom = countedEnd;
  for (int64_t end = fileSize; end > countedEnd;) {
    const int64_t begin = std::max(countedEnd, end - Chunk);
    bytes.resize(static_cast<size_t>(end - begin));
    if (file.ReadAt(begin, bytes.data(), end - begin) != end - begin) return std::nullopt;
    int64_t i = end - begin;
    while (i > 0 && (bytes[static_cast<size_t>(i - 1)] == 0 ||
                     bytes[static_cast<size_t>(i - 1)] == static_cast<char>(EndOfFileMarker)))
      --i;
    if (i > 0) {
      garbageFrom = begin + i;
      break;
    }
    end = begin;
  }
  // from the next record's position on
  const int64_t into = (garbageFrom - headerLength) % recordLength;
  const int64_t offset = into == 0 ? garbageFrom : garbageFrom + recordLength - into;
  if (fileSize - offset < recordLength) return std::nullopt;
  return GarbageTail{offset, fileSize - offset};
}

int64_t RecordsHeld(platform::File& file, const TableHeader& header, int64_t fileSize) {
  const int64_t headerLength = header.headerLength();
  const int64_t recordLength = header.recordLength();
  const int64_t count = header.recordCount();
  if (fileSize < 0 || recordLength <= 0) return -1;
  uint8_t last = 0;
  const bool partial = fileSize > headerLength && (fileSize - headerLength) % recordLength != 0;
  if (partial && file.ReadAt(fileSize - 1, &last, 1) != 1) return -1;
  const int64_t whole =
      MeasureRecordArea(fileSize, headerLength, recordLength, last == EndOfFileMarker).records;
  if (whole <= count) return whole;
  // the flags of the records beyond the count, from the last one back
  constexpr int64_t ChunkBytes = int64_t{1} << 20;
  const int64_t perChunk = std::max<int64_t>(1, ChunkBytes / recordLength);
  std::vector<char> bytes;
  for (int64_t high = whole; high > count;) {
    const int64_t low = std::max(count + 1, high - perChunk + 1);
    const int64_t want = (high - low + 1) * recordLength;
    bytes.resize(static_cast<size_t>(want));
    if (file.ReadAt(headerLength + (low - 1) * recordLength, bytes.data(), want) != want) return -1;
    for (int64_t r = high; r >= low; --r) {
      const char flag = bytes[static_cast<size_t>((r - low) * recordLength)];
      if (flag == ' ' || flag == '*') return r;
    }
    high = low - 1;
  }
  return count;
}

namespace {

// Records whose flags are read to tell where they start: at most 1 MiB of them, and 8
// even of the longest records.
int64_t ShiftSample(int64_t count, int64_t recordLength) {
  constexpr int64_t SampleBytes = int64_t{1} << 20;
  return std::min({count, ShiftSampleRecords, std::max<int64_t>(8, SampleBytes / recordLength)});
}

}  // namespace

std::optional<int64_t> ShiftedRecordStart(platform::File& file, const Table& table,
                                          int64_t fileSize) {
  const int64_t headerLength = table.header.headerLength();
  const int64_t recordLength = table.header.recordLength();
  const int64_t count = table.header.recordCount();
  if (recordLength < 2 || count <= 0 || fileSize <= headerLength) return std::nullopt;
  // Records never start over the descriptors, their terminator or the bytes kept after it.
  const int64_t descriptorsEnd =
      IsLevel7(table.header) ? headerLength
                             : HeaderSize + int64_t{table.fieldCount()} * DescriptorSize + 1 +
                                   (HasBacklink(table.header.version()) ? BacklinkSize : 0);
  const int64_t from =
      std::max(std::min(descriptorsEnd, headerLength), headerLength - recordLength + 1);
  const int64_t sample = ShiftSample(count, recordLength);
  const int64_t to = std::min(fileSize, headerLength + recordLength - 1 + sample * recordLength);
  std::vector<uint8_t> bytes(static_cast<size_t>(to - from));
  if (file.ReadAt(from, bytes.data(), to - from) != to - from) return std::nullopt;

  // How many whole records of the sample starting at start have a blank or "*" for a
  // flag, and how many another byte.
  struct Flags {
    int64_t sound = 0;
    int64_t other = 0;
  };
  const auto flagsAt = [&](int64_t start) {
    Flags flags;
    for (int64_t k = 0; k < sample; ++k) {
      const int64_t at = start + k * recordLength;
      if (at + recordLength > fileSize || at >= to) break;
      const uint8_t flag = bytes[static_cast<size_t>(at - from)];
      if (flag == ' ' || flag == '*')
        ++flags.sound;
      else
        ++flags.other;
    }
    return flags;
  };
  const auto linesUp = [&](int64_t start, int64_t least) {
    if (start == headerLength || start < from || start >= headerLength + recordLength) return false;
    const Flags flags = flagsAt(start);
    return flags.other == 0 && flags.sound >= least;
  };
  const Flags atHeader = flagsAt(headerLength);
  if (atHeader.other == 0) return std::nullopt;

  // The start at which the counted records end the file, before one 0x1A or without it.
  uint8_t last = 0;
  const bool lastIsMarker = file.ReadAt(fileSize - 1, &last, 1) == 1 && last == EndOfFileMarker;
  const int64_t fitting = fileSize - count * recordLength;
  // Where the header length itself ends the file so, the flags are damage, not a shift.
  if ((lastIsMarker ? fitting - 1 : fitting) == headerLength) return std::nullopt;
  if (lastIsMarker && linesUp(fitting - 1, 1)) return fitting - 1;
  if (linesUp(fitting, 1)) return fitting;

  // Without the size to go by, a few bad flags are damage: a shift leaves most of them bad.
  if (atHeader.other < atHeader.sound) return std::nullopt;
  std::optional<int64_t> found;
  for (int64_t start = from; start < headerLength + recordLength; ++start) {
    if (!linesUp(start, 8)) continue;
    if (found) return std::nullopt;  // flags line up at more than one offset: none is sure
    found = start;
  }
  return found;
}

std::string RecordsStartMessage(int64_t fileOffset) {
  return "Records Start At Byte " + std::to_string(fileOffset);
}

std::vector<std::string> CheckFileSize(platform::File& file, const Table& table,
                                       const std::string& displayName) {
  const std::string badSize = displayName + " Bad File Size";
  const int64_t headerLength = table.header.headerLength();
  const int64_t recordLength = table.header.recordLength();
  const int64_t size = file.Length();
  // Without a length, or with a record length that cannot divide, the size cannot agree.
  if (size < 0 || recordLength <= 0) return {badSize};

  // The last byte is looked at only where it decides: a size of whole records needs no marker.
  uint8_t last = 0;
  const bool lookAtLast = size >= headerLength && (size - headerLength) % recordLength != 0;
  const bool lastIsMarker =
      lookAtLast && size > 0 && file.ReadAt(size - 1, &last, 1) == 1 && last == EndOfFileMarker;
  const RecordArea area = MeasureRecordArea(size, headerLength, recordLength, lastIsMarker);

  std::vector<std::string> messages;
  if (!area.sizeAgrees) messages.push_back(badSize);
  const int64_t actual = area.records;
  if (actual != table.header.recordCount()) {
    messages.push_back(displayName +
                       " Header=" + platform::MessageNumber(table.header.recordCount()) +
                       ", Actual=" + platform::MessageNumber(actual));
  }
  return messages;
}

namespace {

bool AllBlank(std::string_view value) {
  return value.find_first_not_of(' ') == std::string_view::npos;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// All blanks, or a number as ParseNumberText reads it.
bool IsNumber(std::string_view value) {
  return AllBlank(value) || ParseNumberText(value).has_value();
}

bool IsLogical(char c) {
  switch (c) {
    case 'T':
    case 't':
    case 'F':
    case 'f':
    case 'Y':
    case 'y':
    case 'N':
    case 'n':
    case '?':
    case ' ':
      return true;
    default:
      return false;
  }
}

}  // namespace

ValueRule RuleOf(uint8_t fieldType) {
  switch (fieldType) {
    case 'N':
    case 'F':
      return ValueRule::Number;
    case 'D':
      return ValueRule::Date;
    case 'L':
      return ValueRule::Logical;
    default:
      return ValueRule::None;
  }
}

bool FollowsRule(ValueRule rule, std::string_view value) {
  switch (rule) {
    case ValueRule::Number:
      return IsNumber(value);
    case ValueRule::Date:
      return (value.size() == 8 && std::all_of(value.begin(), value.end(), IsDigit)) ||
             AllBlank(value);
    case ValueRule::Logical:
      return value.size() == 1 && IsLogical(value[0]);
    case ValueRule::None:
      break;
  }
  return true;
}

std::string ValueProblem(const FieldDescriptor& field, std::string_view value) {
  const ValueRule rule = RuleOf(field.type());
  if (FollowsRule(rule, value)) return "";
  // other programs read it as no value, as they read blanks
  if (rule == ValueRule::Number && IsNullNumber(value)) return "";
  switch (rule) {
    case ValueRule::Number:
      return "Not A Number";
    case ValueRule::Date:
      return "Not A Date";
    case ValueRule::Logical:
      return "Not A Logical";
    case ValueRule::None:
      break;
  }
  return "";
}

std::string DateDisplay(const TableHeader& header) {
  // The year byte counts from 1900. From 100 on (2000) it is shown as two digits, 03 for
  // 2003, so it never reads as a three-digit year; earlier bytes as stored, 94 or 5.
  const int year = header.updateYear();
  std::string yearText = std::to_string(year % 100);
  if (year >= 100 && yearText.size() == 1) yearText.insert(0, 1, '0');
  return std::to_string(header.updateMonth()) + "\\" + std::to_string(header.updateDay()) + "\\" +
         yearText;
}

}  // namespace tabulon::dbf
