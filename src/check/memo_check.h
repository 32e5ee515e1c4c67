#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/findings.h"
#include "dbf/memo.h"
#include "platform/files.h"

namespace tabulon::check {

// The memo file beside the table, as far as block numbers are checked against it.
struct MemoLookup {
  enum class State {
    Found,
    NoFormat,    // the version byte names no memo file
    Missing,     // none of the candidates is there
    Unreadable,  // one is there but cannot be read (reason says why)
    BadHeader,   // its geometry says no block can be read
  } state = State::Missing;
  std::string path;  // the file found
  std::vector<std::string> candidates;
  std::string reason;
  dbf::MemoGeometry geometry;
};

// The first of the table's memo file candidates that is there, and its geometry. A memo
// file that is no regular file is not opened: a FIFO would wait for a writer.
MemoLookup FindMemoFile(const platform::Files& files, const std::string& tablePath,
                        uint8_t version);

// memo-block-beyond-end for one M field: the records whose blocks lie past the file's end.
void ReportBlocksBeyondEnd(std::vector<Finding>& findings, const std::string& fieldName,
                           const Tally& beyond, const MemoLookup& memo);

// What keeps the memo fields' blocks from being read, if anything: no memo file, one that
// cannot be read, or one whose header leaves no block. referencing is the number of memo
// blocks the records name.
void ReportMemoFile(std::vector<Finding>& findings, const MemoLookup& memo,
                    const std::vector<std::string>& memoFields, int64_t referencing,
                    uint8_t version);

}  // namespace tabulon::check
