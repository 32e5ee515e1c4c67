/*
 * Builds table, index and memo files as byte strings in memory, and streams larger tables to disk.
 * TableBuilder gathers fields, records and header overrides; the header is worked out when
 * HeaderBytes or Bytes is called, but a record is laid out at once, so its fields must be added
 * first. TableWriter keeps a copy of such a layout, writes its header, appends records behind it
 * and patches the count in last. The free functions build a whole file per call, setting numbers
 * in a zero-filled header through the Put helpers.
 */
#include "support/table_builder.h"

#include <algorithm>
#include <stdexcept>

namespace tabulon::testing {

namespace {
// Low byte first: 513 is stored as 01 02. The string must already reach at + 1, since nothing here
// grows it.
void Put16(std::string& s, size_t at, int v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Keeps the low 32 bits, so a count of -1 is stored as FF FF FF FF.
void Put32(std::string& s, size_t at, int64_t v) {
  for (int i = 0; i < 4; ++i)
    s[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}
}  // namespace

TableBuilder& TableBuilder::AddField(std::string name, char type, int length, int decimals) {
  fields_.push_back({std::move(name), type, length, decimals});
  return *this;
}

TableBuilder& TableBuilder::AddRecord(const std::vector<std::string>& values, bool deleted) {
  // Laid out against the fields added so far: a later AddField raises recordLength() but does not
  // widen this record.
  records_.push_back(RecordBytes(values, deleted));
  return *this;
}

std::string TableBuilder::RecordBytes(const std::vector<std::string>& values, bool deleted) const {
  std::string record(1, deleted ? '*' : ' ');
  for (size_t i = 0; i < fields_.size(); ++i) {
    // A missing value becomes all blanks, and values beyond the last field are ignored.
    std::string v = i < values.size() ? values[i] : "";
    v.resize(static_cast<size_t>(fields_[i].length), ' ');
    record += v;
  }
  return record;
}

TableBuilder& TableBuilder::AddRawRecord(std::string bytes) {
  // Taken as it is, with no check against recordLength(), so a record may be shorter or longer
  // than the header says.
  records_.push_back(std::move(bytes));
  return *this;
}

int TableBuilder::headerLength() const {
  // One field gives 32 + 32 + 1 = 65, and a backlink of 263 makes that 328. An override replaces
  // the whole sum, backlink included.
  return hasHeaderLength_ ? headerLength_
                          : 32 + 32 * static_cast<int>(fields_.size()) + 1 + backlink_;
}

int TableBuilder::recordLength() const {
  if (hasRecordLength_) return recordLength_;
  // The 1 is the deletion flag before the first field.
  int sum = 1;
  for (const auto& f : fields_) sum += f.length;
  return sum;
}

std::string TableBuilder::HeaderBytes() const {
  std::string s(32, '\0');
  s[0] = static_cast<char>(version_);
  s[1] = static_cast<char>(year_);
  s[2] = static_cast<char>(month_);
  s[3] = static_cast<char>(day_);
  // An override changes this number alone; Bytes still writes the records held.
  Put32(s, 4, hasCount_ ? recordCount_ : static_cast<int64_t>(records_.size()));
  Put16(s, 8, headerLength());
  Put16(s, 10, recordLength());
  for (const auto& f : fields_) {
    std::string d(32, '\0');
    // A name of 11 bytes or more fills its slot without a closing zero.
    for (size_t i = 0; i < f.name.size() && i < 11; ++i) d[i] = f.name[i];
    d[11] = f.type;
    if (f.type == 'C') {
      // A C field of 300 is stored as 44 and 1 (44 + 256), and its decimals are not written.
      d[16] = static_cast<char>(f.length & 0xFF);
      d[17] = static_cast<char>((f.length >> 8) & 0xFF);
    } else {
      d[16] = static_cast<char>(f.length & 0xFF);
      d[17] = static_cast<char>(f.decimals);
    }
    s += d;
  }
  s += '\r';
  s.append(static_cast<size_t>(backlink_), '\0');
  // an explicit header length may cut the descriptors or leave a gap
  s.resize(static_cast<size_t>(std::max(headerLength(), 0)), '\0');
  return s;
}

std::string TableBuilder::Bytes() const {
  std::string s = HeaderBytes();
  for (const auto& r : records_) s += r;
  if (endMarker_) s += '\x1A';
  return s;
}

TableWriter::TableWriter(const std::string& path, const TableBuilder& layout)
    : path_(path), layout_(layout), out_(path, std::ios::binary | std::ios::trunc) {
  const std::string header = layout_.HeaderBytes();
  out_.write(header.data(), static_cast<std::streamsize>(header.size()));
  // Catches a failed open too, since an unopened stream ignores writes. After a throw here the
  // destructor does not run, so Finish is not tried.
  if (!out_) throw std::runtime_error("cannot write " + path_);
}

TableWriter::~TableWriter() {
  if (finished_) return;
  try {
    Finish();
  } catch (const std::exception&) {
    // a destructor cannot report it; a caller that needs to know calls Finish
  }
}

void TableWriter::AppendRecords(std::string_view records) {
  const auto length = static_cast<size_t>(layout_.recordLength());
  // Zero is tested first because the remainder would divide by it. With records of 11 bytes, 33
  // bytes count as three and 34 throw before anything is written.
  if (length == 0 || records.size() % length != 0)
    throw std::invalid_argument("records of " + std::to_string(records.size()) +
                                " bytes are no whole number of records of " +
                                std::to_string(length));
  out_.write(records.data(), static_cast<std::streamsize>(records.size()));
  if (!out_) throw std::runtime_error("cannot write " + path_);
  recordCount_ += static_cast<int64_t>(records.size() / length);
}

void TableWriter::AddRecord(const std::vector<std::string>& values, bool deleted) {
  AppendRecords(layout_.RecordBytes(values, deleted));
}

void TableWriter::Finish() {
  // Set before anything can throw, so the destructor does not try a second time after a failed
  // Finish.
  finished_ = true;
  if (recordCount_ > INT32_MAX) throw std::invalid_argument("too many records for the header");
  // Has to come before the seek, while the write position is still behind the last record.
  if (layout_.endMarker()) out_.put('\x1A');
  // bytes 4-7: the record count, little-endian
  std::string count(4, '\0');
  Put32(count, 0, static_cast<int64_t>(recordCount_));
  out_.seekp(4);
  out_.write(count.data(), 4);
  // Closing flushes what is still buffered, and a failure there shows in the stream state, so the
  // check comes after it.
  out_.close();
  if (!out_) throw std::runtime_error("cannot write " + path_);
}

TableBuilder NameTable(const std::vector<std::string>& names) {
  TableBuilder b;
  // The year byte counts from 1900: 126 is 2026.
  b.Date(126, 12, 22).AddField("NAME", 'C', 10).EndMarker();
  for (const auto& name : names) b.AddRecord({name});
  return b;
}

std::string NtxWithKey(const std::string& key) {
  std::string bytes(1024, '\0');
  bytes[0] = 6;
  bytes[14] = 6;
  // The key starts at byte 22 and is cut at 256 bytes, which stays well inside the page.
  for (size_t i = 0; i < key.size() && i < 256; ++i) bytes[22 + i] = key[i];
  return bytes;
}

std::string Level7Bytes(const std::vector<Level7Field>& fields,
                        const std::vector<std::string>& records, uint8_t version,
                        int propertyBytes) {
  int recordLength = 1;
  for (const Level7Field& f : fields) recordLength += f.length;
  // One field with 20 property bytes gives 68 + 48 + 1 + 20 = 137.
  const int headerLength = 68 + 48 * static_cast<int>(fields.size()) + 1 + propertyBytes;
  std::string out(68, '\0');
  out[0] = static_cast<char>(version);
  out[1] = 124;  // 2024
  out[2] = 5;
  out[3] = 17;
  // The count goes into this one byte, so callers stay within 255 records.
  out[4] = static_cast<char>(records.size());
  out[8] = static_cast<char>(headerLength & 0xFF);
  out[9] = static_cast<char>(headerLength >> 8);
  out[10] = static_cast<char>(recordLength & 0xFF);
  out[11] = static_cast<char>(recordLength >> 8);
  out.replace(32, 8, "DB437US0");
  for (const Level7Field& f : fields) {
    std::string d(48, '\0');
    d.replace(0, f.name.size(), f.name);
    d[32] = f.type;
    d[33] = static_cast<char>(f.length);
    d[34] = static_cast<char>(f.decimals);
    d[37] = 1;   // production index flag
    d[40] = 11;  // next autoincrement value
    out += d;
  }
  out += '\x0D';
  out += std::string(static_cast<size_t>(propertyBytes), '\x01');
  // Copied unchecked: the caller gives each record its flag and the full recordLength bytes.
  for (const std::string& r : records) out += r;
  out += '\x1A';
  return out;
}

namespace {

void PutLe(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
// High byte first: 64 in two bytes is 00 40.
void PutBe(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
}
std::string Padded(std::string s, size_t blockSize) {
  // Rounds up to whole blocks: with 512, a size of 512 stays, 513 becomes 1024 and an empty string
  // stays empty. blockSize must not be 0.
  s.resize((s.size() + blockSize - 1) / blockSize * blockSize, '\0');
  return s;
}

}  // namespace

std::string Dbase3Memo(const std::vector<std::string>& texts) {
  std::string out(512, '\0');
  // The two end bytes count towards the block: a text of 510 bytes fills one, 511 take two.
  for (const std::string& t : texts) out += Padded(t + "\x1A\x1A", 512);
  PutLe(out, 0, static_cast<uint32_t>(out.size() / 512), 4);
  return out;
}

std::string Dbase4Memo(int blockSize, const std::vector<std::string>& texts) {
  const auto size = static_cast<size_t>(blockSize);
  // The header takes whole blocks as well: with 64-byte blocks text 1 starts at block 8, with
  // 1024-byte blocks at block 1.
  std::string out = Padded(std::string(512, '\0'), size);
  PutLe(out, 20, static_cast<uint32_t>(blockSize), 2);
  for (const std::string& t : texts) {
    // The explicit 8 is needed because the literal holds zero bytes, which would otherwise end it
    // early.
    std::string block("\xFF\xFF\x08\x00\0\0\0\0", 8);
    PutLe(block, 4, static_cast<uint32_t>(t.size() + 8), 4);
    out += Padded(block + t, size);
  }
  PutLe(out, 0, static_cast<uint32_t>(out.size() / size), 4);
  return out;
}

std::string FoxProMemo(int blockSize, const std::vector<std::string>& texts) {
  const auto size = static_cast<size_t>(blockSize);
  std::string out = Padded(std::string(512, '\0'), size);
  PutBe(out, 6, static_cast<uint32_t>(blockSize), 2);
  for (const std::string& t : texts) {
    std::string block("\0\0\0\x01\0\0\0\0", 8);
    // Unlike the dBASE IV length this leaves out the 8 bytes in front: "hello" gives 5 here and 13
    // there.
    PutBe(block, 4, static_cast<uint32_t>(t.size()), 4);
    out += Padded(block + t, size);
  }
  // Worked out after the last text is appended, when the size in blocks is the number of the next
  // free one.
  PutBe(out, 0, static_cast<uint32_t>(out.size() / size), 4);
  return out;
}

}  // namespace tabulon::testing
