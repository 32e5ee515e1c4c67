#include "support/table_builder.h"

#include <algorithm>

namespace tabulon::testing {

namespace {
void Put16(std::string& s, size_t at, int v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i)
    s[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}
}  // namespace

TableBuilder& TableBuilder::AddField(std::string name, char type, int length, int decimals) {
  fields_.push_back({std::move(name), type, length, decimals});
  return *this;
}

TableBuilder& TableBuilder::AddRecord(const std::vector<std::string>& values, bool deleted) {
  std::string record(1, deleted ? '*' : ' ');
  for (size_t i = 0; i < fields_.size(); ++i) {
    std::string v = i < values.size() ? values[i] : "";
    v.resize(static_cast<size_t>(fields_[i].length), ' ');
    record += v;
  }
  records_.push_back(record);
  return *this;
}

TableBuilder& TableBuilder::AddRawRecord(std::string bytes) {
  records_.push_back(std::move(bytes));
  return *this;
}

int TableBuilder::headerLength() const {
  return hasHeaderLength_ ? headerLength_
                          : 32 + 32 * static_cast<int>(fields_.size()) + 1 + backlink_;
}

int TableBuilder::recordLength() const {
  if (hasRecordLength_) return recordLength_;
  int sum = 1;
  for (const auto& f : fields_) sum += f.length;
  return sum;
}

std::string TableBuilder::Bytes() const {
  std::string s(32, '\0');
  s[0] = static_cast<char>(version_);
  s[1] = static_cast<char>(year_);
  s[2] = static_cast<char>(month_);
  s[3] = static_cast<char>(day_);
  Put32(s, 4, hasCount_ ? recordCount_ : static_cast<int32_t>(records_.size()));
  Put16(s, 8, headerLength());
  Put16(s, 10, recordLength());
  for (const auto& f : fields_) {
    std::string d(32, '\0');
    for (size_t i = 0; i < f.name.size() && i < 11; ++i) d[i] = f.name[i];
    d[11] = f.type;
    if (f.type == 'C') {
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
  for (const auto& r : records_) s += r;
  if (endMarker_) s += '\x1A';
  return s;
}

std::string NtxWithKey(const std::string& key) {
  std::string bytes(1024, '\0');
  bytes[0] = 6;
  bytes[14] = 6;
  for (size_t i = 0; i < key.size() && i < 256; ++i) bytes[22 + i] = key[i];
  return bytes;
}

}  // namespace tabulon::testing
