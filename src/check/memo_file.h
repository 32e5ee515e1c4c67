#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tabulon::check {

enum class MemoKind { Dbt, Fpt };

// The memo file beside a table, as far as block numbers are checked against it.
struct MemoFile {
  std::string path;
  MemoKind kind = MemoKind::Dbt;
  int64_t length = 0;
  int64_t blockSize = 0;
  int64_t blocks = 0;         // blocks that begin inside the file, the header's included
  int64_t nextFreeBlock = 0;  // as its header says
};

enum class MemoState {
  Found,
  Missing,     // no NAME.DBT, NAME.dbt, NAME.FPT or NAME.fpt beside the table
  Unreadable,  // one is there but cannot be read (reason says why)
  BadHeader,   // an .FPT whose header gives no block size, or too short for a header
};

struct MemoLookup {
  MemoState state = MemoState::Missing;
  MemoFile file;
  std::string reason;
};

// Looks for the memo file of the table at tablePath: its name with the last extension
// replaced by .DBT or .FPT, in capitals or small letters; the kind the version byte
// implies (FoxPro writes .FPT) is looked for first.
MemoLookup FindMemoFile(const platform::Files& files, const std::string& tablePath,
                        uint8_t version);

// The block size and next free block from a memo file's first bytes. A .DBT has blocks of
// 512 bytes and the next free block at bytes 0-3, little-endian; an .FPT gives the next
// free block at bytes 0-3 and the block size at bytes 6-7, both big-endian. nullopt when
// the bytes are too few or give a block size of 0.
std::optional<MemoFile> ParseMemoHeader(MemoKind kind, std::span<const uint8_t> start,
                                        int64_t length);

enum class MemoValue { None, Block, NotABlock };
// What a memo field's bytes name: a 4-byte field (Visual FoxPro) holds the block number
// as a little-endian integer, a wider one as decimal digits with blanks around them. Blank
// and block 0 name no memo.
MemoValue ParseMemoValue(std::string_view bytes, int64_t& block);

}  // namespace tabulon::check
