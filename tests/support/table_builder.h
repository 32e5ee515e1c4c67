#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon::testing {

// Builds the bytes of a table, byte-exact. Defaults give a consistent table:
// header length 32 + 32 x fields + 1, record length 1 + the sum of the field lengths,
// the record count from the records added, date 94-03-05, no end-of-file marker.
class TableBuilder {
 public:
  struct Field {
    std::string name;
    char type;
    int length;  // for C up to 65535 (low byte, high byte in the decimals byte)
    int decimals = 0;
  };

  TableBuilder& AddField(std::string name, char type, int length, int decimals = 0);
  // A record's field values, padded or cut to each field's length; deleted sets "*".
  TableBuilder& AddRecord(const std::vector<std::string>& values, bool deleted = false);
  // The raw bytes of a record, flag included.
  TableBuilder& AddRawRecord(std::string bytes);

  TableBuilder& Version(uint8_t v) {
    version_ = v;
    return *this;
  }
  TableBuilder& Date(uint8_t year, uint8_t month, uint8_t day) {
    year_ = year;
    month_ = month;
    day_ = day;
    return *this;
  }
  // Overrides of the computed header values.
  TableBuilder& RecordCount(int64_t n) {
    recordCount_ = n;
    hasCount_ = true;
    return *this;
  }
  TableBuilder& HeaderLength(int n) {
    headerLength_ = n;
    hasHeaderLength_ = true;
    return *this;
  }
  TableBuilder& RecordLength(int n) {
    recordLength_ = n;
    hasRecordLength_ = true;
    return *this;
  }
  // Bytes between the terminator and the first record (Visual FoxPro keeps 263).
  TableBuilder& Backlink(int n) {
    backlink_ = n;
    return *this;
  }
  TableBuilder& EndMarker(bool on = true) {
    endMarker_ = on;
    return *this;
  }

  int headerLength() const;
  int recordLength() const;
  bool endMarker() const { return endMarker_; }
  // The header and the field descriptors with their terminator, cut or padded to
  // headerLength(): the file up to its first record.
  std::string HeaderBytes() const;
  // One record's bytes as AddRecord would add them.
  std::string RecordBytes(const std::vector<std::string>& values, bool deleted = false) const;
  std::string Bytes() const;

 private:
  std::vector<Field> fields_;
  std::vector<std::string> records_;
  uint8_t version_ = 3, year_ = 94, month_ = 3, day_ = 5;
  int64_t recordCount_ = 0;
  bool hasCount_ = false;
  int headerLength_ = 0;
  bool hasHeaderLength_ = false;
  int recordLength_ = 0;
  bool hasRecordLength_ = false;
  int backlink_ = 0;
  bool endMarker_ = false;
};

// Writes a table too large to hold in memory: the layout's header and descriptors first,
// then records appended in blocks straight to the file. The record count (bytes 4-7) is
// set when the writer finishes, from the records appended; records added to the layout
// itself are not written.
class TableWriter {
 public:
  TableWriter(const std::string& path, const TableBuilder& layout);
  ~TableWriter();
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // Whole records back to back, each with its flag byte.
  void AppendRecords(std::string_view records);
  void AddRecord(const std::vector<std::string>& values, bool deleted = false);
  // Writes the end-of-file marker when the layout has one, then the record count.
  // Throws when the file could not be written.
  void Finish();

  int64_t recordCount() const { return recordCount_; }

 private:
  std::string path_;
  TableBuilder layout_;
  std::ofstream out_;
  int64_t recordCount_ = 0;
  bool finished_ = false;
};

// One character field NAME of 10 bytes and a record per value, dated 2026-12-22 and
// ended by the end-of-file marker: the small table the terminal tests and the benchmarks
// put in a folder.
TableBuilder NameTable(const std::vector<std::string>& names);

// An NTX index file whose key is the expression: a 1024-byte page, the values a reader
// shows zero but the signature (byte 0) and the key length (bytes 14-15, 6).
std::string NtxWithKey(const std::string& key);

// A level-7 table's field: a name of up to 32 bytes, its type, length and decimals.
struct Level7Field {
  std::string name;
  char type;
  int length, decimals = 0;
};

// The bytes of a level-7 table as its writers lay it out: the 32-byte header, the language
// driver name and 4 reserved bytes, a 48-byte descriptor per field, the terminator, then
// propertyBytes of field properties inside the header length, then the records (flag
// included) and the end-of-file marker.
std::string Level7Bytes(const std::vector<Level7Field>& fields,
                        const std::vector<std::string>& records, uint8_t version = 0x8C,
                        int propertyBytes = 20);

// Memo files as their writers lay them out: a 512-byte header, then each text from a
// block of its own, padded to whole blocks; text 1 starts at the first block after the
// header. dBASE III: 512-byte blocks, each text ended by 0x1A 0x1A. dBASE IV: the block
// size at 20-21, each block FF FF 08 00 and the length (8 included). FoxPro: the block size
// at 6-7 and each block's type (1, text) and length, big-endian. Bytes 0-3: the next free
// block.
std::string Dbase3Memo(const std::vector<std::string>& texts);
std::string Dbase4Memo(int blockSize, const std::vector<std::string>& texts);
std::string FoxProMemo(int blockSize, const std::vector<std::string>& texts);

}  // namespace tabulon::testing
