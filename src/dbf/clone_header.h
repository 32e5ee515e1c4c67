#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace tabulon::dbf {

// What a table holds up to its first record, read to become another table's header.
struct CloneSource {
  std::string bytes;  // written from byte 0 of the target
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
};

enum class CloneRead { Read, OpenFailed, HeaderFailed, FieldsFailed };

// The source's first headerLength bytes: the header, its descriptors, its terminator and
// whatever it keeps before its records (a Visual FoxPro table keeps 263 bytes there), so
// that the target's records start where the cloned header says. A header length below 33
// leaves no room for a descriptor or the terminator: the 32-byte header and 13, 0 then.
CloneRead ReadCloneSource(const platform::Files& files, const std::string& path,
                          CloneSource& source);

enum class CloneWrite {
  Written,
  OpenFailed,    // the target cannot be opened
  WriteFailed,   // nothing of the target changed
  BackupExists,  // Prefix: a file has the backup's name
  NotPlaced,     // Prefix: the new table could not take the target's name
};

// The cloned bytes over the target's first bytes, the record count the target's size
// gives under the cloned lengths at bytes 4-7; nothing after them changes and the file is
// never shortened.
CloneWrite CloneOverlay(const platform::Files& files, const std::string& target,
                        const CloneSource& source);

// A new table of the cloned bytes followed by the target's whole content, its count from
// the new size. It is written whole under no name first; then the backup becomes a second
// name of the old file (a hard link, or a copy where the file system has none), and the new
// table is renamed over the target: whenever the program stops, the target's name holds a
// whole table, the old one or the new one. A failure before the rename changes nothing.
CloneWrite ClonePrefix(const platform::Files& files, const std::string& target,
                       const std::string& backup, const CloneSource& source);

}  // namespace tabulon::dbf
