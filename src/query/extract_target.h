#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/checked_writer.h"
#include "dbf/memo.h"
#include "dbf/table.h"
#include "platform/files.h"

namespace tabulon::query {

// What a text target writes of each record.
struct ExtractLayout {
  std::vector<int> fields;  // the chosen fields in order; empty for whole records
  bool lineEnd = false;     // CR LF after each record
};

// The target's path: the table's directory and the typed name, kept as typed; a typed
// name without any "." gets ".DBF" in the case of its letters. Only the typed name is
// looked at, so a directory such as data.2024/ keeps ".DBF" from being left out.
std::string ExtractTargetPath(const std::string& directory, const std::string& typedName);
// A table target: ".DBF" in the name, letters of either case.
bool IsTableTarget(const std::string& path);

// The fields named in a field list text ("CITY+NAME"): split at "+", stopping at the
// first empty name; each name that equals a field's name exactly gives that field.
std::vector<int> ParseFieldList(const dbf::Table& table, std::string_view text);

// Appends one record as a text target receives it: the whole record, or the chosen
// fields' displayWidth bytes from their recordOffset; then the line end.
void AppendExtracted(const dbf::Table& table, const ExtractLayout& layout, std::string_view record,
                     std::string& out);

// A file an extract makes: written in the target's directory under no name (or under a
// hidden one, locked, where the file system keeps no unnamed files), in blocks through the
// checked writer, and given its name only when whole. So a failure, an Esc or a kill part
// way never leaves a part of it under the name, and a file of that name is replaced only
// where replace says the user agreed. Discarded unless placed.
class PlacedFile {
 public:
  static constexpr size_t BlockBytes = size_t{1} << 20;

  PlacedFile(const platform::Files& files, std::string path, bool replace);
  ~PlacedFile();
  PlacedFile(const PlacedFile&) = delete;
  PlacedFile& operator=(const PlacedFile&) = delete;

  // Makes the file; false, with the errno in *error, when it cannot be made.
  bool Create(int* error = nullptr);
  const std::string& path() const { return path_; }
  // Appends bytes, written a block at a time; false once any write has failed.
  bool Append(std::string_view bytes);
  // Bytes at an offset, past what is appended or over it.
  bool WriteAt(int64_t fileOffset, std::string_view bytes);
  // A table's record count, bytes 4-7.
  bool WriteCount(int64_t count);
  bool Flush();
  // The file under its name: 0 or the errno (EEXIST: a file of the name came meanwhile
  // and may not be replaced).
  int Place();
  bool failed() const { return failed_; }

 private:
  const platform::Files& files_;
  std::string path_;
  bool replace_;
  dbf::Table file_;  // the file being written: the checked writer writes it
  dbf::CheckedWriter writer_;
  std::string buffer_;
  int64_t flushed_ = 0;  // bytes in the file from the start
  bool created_ = false;
  bool placed_ = false;
  bool failed_ = false;
};

// Why a target ended without its file.
enum class TargetEnd {
  Placed,     // complete, under its name
  Stopped,    // the pass was stopped with Esc: nothing under the name
  Failed,     // a write failed: nothing under the name
  NameTaken,  // a file of the name came meanwhile and was not replaced
};

// How a PlacedFile::Place ended.
TargetEnd PlacedEnd(int placed);

// One kind of target: what it does with each matching record and at the end. A new
// kind is one more of these beside the table and text targets.
class ExtractTarget {
 public:
  virtual ~ExtractTarget() = default;
  // False when the record could not be written: the pass ends.
  virtual bool Add(std::string_view record) = 0;
  // The pass is over (stopped: with Esc): the target complete and placed, or discarded.
  virtual TargetEnd Finish(bool stopped) = 0;
  // Said once the "Done" message has stood: memo blocks that could not be read, say.
  virtual std::string Afterword() const { return ""; }
};

// A fixed-width text file of the records, whole or the chosen fields.
std::unique_ptr<ExtractTarget> MakeTextTarget(const platform::Files& files, const dbf::Table& table,
                                              const std::string& path, bool replace,
                                              ExtractLayout layout, int* error);

// A table of the open table's structure: its header area as stored in the file (the
// descriptors as the file holds them, a Visual FoxPro backlink included) with a count of
// 0, the matching records whole, 0x1A, and then the count of the records it holds. A table
// with memo fields gets a memo file beside it in the source's format, with the source's
// block size and header, holding the memos of the extracted records; their block numbers
// name them there. A memo that cannot be read is written empty and counted. The memo file
// is placed first, then the table.
std::unique_ptr<ExtractTarget> MakeTableTarget(const platform::Files& files, dbf::Table& table,
                                               const std::string& path, bool replace,
                                               bool replaceMemo, int* error);

// The memo file a table target of the open table gets ("" when the table has no field
// that names memo blocks), for the question whether it may be replaced.
std::string MemoTargetPath(const dbf::Table& table, const std::string& path);

// "2 Memo Blocks Unreadable", "1 Memo Block Unreadable"; empty for none.
std::string UnreadableMemosText(int64_t count);

}  // namespace tabulon::query
