#pragma once

#include <string>

#include "check/table_check.h"
#include "platform/files.h"

namespace tabulon::check {

// "at offset 4: 0c 00 00 00 -> 0a 00 00 00 (record count 12 -> 10)"
std::string FixText(const CountFix& fix);

// The shell command that puts the saved header back over the table's first bytes.
std::string RestoreCommand(const std::string& tablePath, const std::string& savedPath,
                           int headerLength);

// A path as one word for a POSIX shell, in single quotes where it needs them.
std::string ShellWord(const std::string& word);

struct FixResult {
  bool applied = false;
  std::string savedPath;  // PATH.hdr
  std::string error;      // why nothing, or not all, was done
};

// Saves the table's first headerLength bytes in PATH.hdr (refused when that name exists),
// then writes the 4 new bytes at offset 4 and nothing else. Refused too when bytes 4-7 no
// longer hold the old count: the table changed since it was checked.
FixResult ApplyCountFix(const platform::Files& files, const std::string& tablePath,
                        const CountFix& fix);

// "at offset 1313: 33 bytes cut, 0x1A in their place"
std::string TailFixText(const TailFix& fix);

// The shell command that writes the saved tail back from its offset on.
std::string RestoreTailCommand(const std::string& tablePath, const std::string& savedPath,
                               int64_t offset);

// Saves the tail's bytes in PATH.tail (refused when that name exists), then, holding the
// lock the record functions take, writes 0x1A at the tail's offset and cuts the file after
// it. Refused when the table no longer ends with that tail: it changed since the check.
FixResult ApplyTailFix(const platform::Files& files, const std::string& tablePath,
                       const TailFix& fix);

}  // namespace tabulon::check
