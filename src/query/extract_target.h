#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/checked_writer.h"
#include "dbf/table.h"
#include "platform/files.h"

namespace tabulon::query {

// What an extract writes and how.
struct ExtractLayout {
  bool table = false;       // a table of the open table's structure ("." + "DBF" in the name)
  std::vector<int> fields;  // text target: the chosen fields in order; empty for whole records
  bool lineEnd = false;     // text target: CR LF after each record
};

// The target's path: the table's directory and the typed name, kept as typed; a typed
// name without any "." gets ".DBF" in the case of its letters. Only the typed name is
// looked at, so a directory such as data.2024/ keeps ".DBF" from being left out.
std::string ExtractTargetPath(const std::string& directory, const std::string& typedName);
// A table target: ".DBF" in the name, letters of either case.
bool IsTableTarget(const std::string& path);

// The bytes a table target starts with: the open table's header and field descriptors as
// held in memory (working values included), the terminator, zeros up to headerLength.
std::string TableTargetHead(const dbf::Table& table);

// The fields named in a field list text ("CITY+NAME"): split at "+", stopping at the
// first empty name; each name that equals a field's name exactly gives that field.
std::vector<int> ParseFieldList(const dbf::Table& table, std::string_view text);

// Appends one record as the target receives it: the whole record, or the chosen fields'
// displayWidth bytes from their recordOffset; then the line end.
void AppendExtracted(const dbf::Table& table, const ExtractLayout& layout, std::string_view record,
                     std::string& out);

// Writes the target in large blocks. Every failure is kept: once a write failed, nothing
// more is written and failed() says so.
class TargetWriter {
 public:
  static constexpr size_t BlockBytes = size_t{1} << 20;

  explicit TargetWriter(platform::File file);

  std::string& buffer() { return buffer_; }
  // Writes the buffer when it holds a block or more.
  bool FlushWhenFull();
  // Writes what the buffer holds.
  bool Flush();
  // Writes a table target's record count, bytes 4-7, also after a failed write.
  bool WriteCount(uint32_t count);
  // Cuts the file to the length, also after a failed write.
  void Truncate(int64_t length) { target_.handle.Truncate(length); }
  bool failed() const { return failed_; }
  int64_t written() const { return offset_; }
  void Close() { target_.handle.Close(); }

 private:
  // the file being written, as a table its writes go through the checked writer of
  dbf::Table target_;
  dbf::CheckedWriter writer_;
  std::string buffer_;
  int64_t offset_ = 0;
  bool failed_ = false;
};

}  // namespace tabulon::query
