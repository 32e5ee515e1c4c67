#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_pages.h"
#include "platform/files.h"

namespace tabulon::dbf {

inline constexpr int HeaderSize = 32;
inline constexpr int DescriptorSize = 32;
inline constexpr uint8_t EndOfFileMarker = 0x1A;
inline constexpr uint8_t DescriptorTerminator = 0x0D;
// The most records a header can count: bytes 4-7 hold an unsigned 32-bit number.
inline constexpr int64_t MaxRecordCount = 0xFFFFFFFF;
// Digits of the largest record number: what a box asking for a record number takes.
inline constexpr int RecordNumberDigits = 10;

// Where the header's values lie, from the file's start.
inline constexpr int64_t RecordCountOffset = 4;   // 4 bytes, little-endian
inline constexpr int64_t HeaderLengthOffset = 8;  // 2 bytes, little-endian
inline constexpr int64_t RecordLengthOffset = 10;
inline constexpr int64_t LanguageDriverOffset = 29;  // 1 byte: the code page's number

// The 32 bytes at the start of a table, kept exactly as read and written back whole.
struct TableHeader {
  std::array<uint8_t, HeaderSize> bytes{};

  // byte 0: version, carried unchanged
  uint8_t version() const { return bytes[0]; }
  // bytes 1-3: last-update year, month, day; never changed
  uint8_t updateYear() const { return bytes[1]; }
  uint8_t updateMonth() const { return bytes[2]; }
  uint8_t updateDay() const { return bytes[3]; }
  // bytes 4-7: record count, unsigned 32-bit little-endian; record numbers are held in
  // 64 bits, so arithmetic on them never wraps
  int64_t recordCount() const;
  // count must lie in 0..MaxRecordCount
  void SetRecordCount(int64_t count);
  // bytes 8-9: header length, the offset of the first record, unsigned 16-bit
  uint16_t headerLength() const;
  // bytes 10-11: record length including the deletion flag, unsigned 16-bit
  uint16_t recordLength() const;
};

// One 32-byte field descriptor. Bytes 0-11 (name, type), 16-17 (length, decimals) and
// 23-31 are as read; in memory bytes 12-22 hold the working values below.
struct FieldDescriptor {
  std::array<uint8_t, DescriptorSize> bytes{};

  uint8_t type() const { return bytes[11]; }
  uint8_t lengthByte() const { return bytes[16]; }
  uint8_t decimalsByte() const { return bytes[17]; }
  // The length rule: type C has lengthByte + 256 x decimalsByte, every other type lengthByte.
  int Length() const;
  // Decimals as shown: none for type C, whose decimals byte is the length's high byte.
  int Decimals() const { return type() == 'C' ? 0 : decimalsByte(); }

  // bytes 12-13: position of the field's first byte in the record, from 1 (the flag is 1)
  uint16_t recordOffset() const;
  void SetRecordOffset(uint16_t value);
  // bytes 14-15: how many record bytes from recordOffset are shown and edited
  uint16_t displayWidth() const;
  void SetDisplayWidth(uint16_t value);
  // bytes 18-19: column of the field's cell in the browser's grid line
  uint16_t gridColumn() const;
  void SetGridColumn(uint16_t value);
  // bytes 20-21: line of the field's value in the field view's form
  uint16_t gridLine() const;
  void SetGridLine(uint16_t value);
  // byte 22: 255 when the field occurs in the key of the table's matching index
  bool keyField() const { return bytes[22] != 0; }
  void SetKeyField(bool on) { bytes[22] = on ? 255 : 0; }
};

struct Table;

// Told of the bytes a CheckedWriter writes into a table that names it, so that what was
// made from the table's bytes (its indexes) learns that it may no longer match them.
class WriteWatch {
 public:
  // length bytes from fileOffset of the table at table.path now hold other values.
  virtual void Written(const Table& table, int64_t fileOffset, int64_t length) = 0;

 protected:
  ~WriteWatch() = default;
};

// A loaded table: header, Field table and Record buffer, and the handle while it is open.
struct Table {
  std::string path;  // directory prefix + file name
  TableHeader header;
  // Entry 0 holds no field and stays all zero; entries 1..n are the descriptors.
  std::vector<FieldDescriptor> fields = std::vector<FieldDescriptor>(1);
  std::string record;  // the Record buffer, recordLength bytes
  platform::File handle;
  // Level-7 tables name fields with up to 32 bytes, more than a descriptor's 11 hold:
  // entry i is field i's whole name. Empty for every other table.
  std::vector<std::string> longNames;
  // Why ReadTableHead refused the descriptors it read, naming the file; empty when it
  // refused the header's values or refused nothing.
  std::string descriptorRefusal;
  // The code page its character bytes (C and M values, field names) are shown, typed and
  // searched in: found beside the table or in its header, or chosen for this run.
  platform::CodePage codePage = platform::CodePage::Cp437;
  // Told of every write into this table; not owned, nullptr for none.
  WriteWatch* watch = nullptr;

  int fieldCount() const { return static_cast<int>(fields.size()) - 1; }
  FieldDescriptor& field(int i) { return fields[static_cast<size_t>(i)]; }
  const FieldDescriptor& field(int i) const { return fields[static_cast<size_t>(i)]; }
};

}  // namespace tabulon::dbf
