#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check/findings.h"
#include "dbf/table.h"
#include "platform/files.h"

namespace tabulon::check {

// The record area is read in blocks of this size.
inline constexpr int64_t BlockSize = 1 << 20;

struct FieldSummary {
  std::string name;
  uint8_t type = 0;
  int length = 0;
  int decimals = 0;
  int recordOffset = 0;  // from 1, the flag being 1
};

// The only repair: the record count at bytes 4-7 set to the records the file holds.
struct CountFix {
  int64_t oldCount = 0;
  int64_t newCount = 0;
  std::array<uint8_t, 4> oldBytes{};
  std::array<uint8_t, 4> newBytes{};
  int headerLength = 0;  // the bytes saved before the change
};
inline constexpr int64_t CountOffset = dbf::RecordCountOffset;

// The other repair: a garbage tail cut off, 0x1A in its place.
struct TailFix {
  int64_t offset = 0;  // where the tail starts: the marker goes there, the file ends after it
  int64_t length = 0;  // the tail's bytes, to the end of the file
};

struct TableReport {
  std::string path;
  std::string unreadable;   // why the file could not be read through; empty when it was
  bool headerRead = false;  // the 32 header bytes are in header
  dbf::TableHeader header;
  int64_t fileSize = -1;
  std::vector<FieldSummary> fields;
  std::vector<Finding> findings;
  std::optional<CountFix> countFix;  // offered when the count disagrees and can be trusted
  std::optional<TailFix> tailFix;    // offered with a garbage-tail finding

  bool Has(Level level) const;
  // Clean: no warning, no error, read through (infos allowed).
  bool Clean() const { return unreadable.empty() && !Has(Level::Warning) && !Has(Level::Error); }
};

// Called after each block of the record area with the table's bytes checked so far.
using ProgressHook = std::function<void(int64_t bytesChecked)>;

// Checks the table file at path: header, descriptors, lengths, the size against the count,
// every record's flag and N, F, D, L and memo values, the memo file and the index files
// beside it. Reads the record area once, in blocks; writes nothing. The caller has made
// sure that path names a regular file (opening a FIFO would wait for a writer).
TableReport CheckTable(const platform::Files& files, const std::string& path,
                       const ProgressHook& progress = {});

// What a version byte means, e.g. "dBASE III without memo"; "unknown" for others.
std::string VersionMeaning(uint8_t version);

}  // namespace tabulon::check
