/*
 * Derives a memo file's name from the table's, reads the first bytes of the file and works out its
 * block layout, and decodes the block numbers that memo fields hold. FindMemoFile tries four
 * spellings, stops at the first that exists and hands its opening bytes to ParseMemoHeader.
 * ParseMemoValue is independent of the file: it tells whether a field's bytes name a block, and
 * comparing that number with the block count is left to the caller.
 */
#include "check/memo_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/text.h"

namespace tabulon::check {

namespace {

constexpr int64_t DbtBlockSize = 512;
// Both kinds keep a 512-byte header in front of the first block.
constexpr int64_t MemoHeaderSize = 512;

// The caller must make sure that four bytes are there from at onwards.
uint32_t ReadBe32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
         static_cast<uint32_t>(bytes[at + 2]) << 8 | static_cast<uint32_t>(bytes[at + 3]);
}

}  // namespace

std::optional<MemoFile> ParseMemoHeader(MemoKind kind, std::span<const uint8_t> start,
                                        int64_t length) {
  MemoFile memo;
  memo.kind = kind;
  memo.length = length;
  // Must come before the reads below, which reach as far as byte 7.
  if (start.size() < 8) return std::nullopt;
  if (kind == MemoKind::Dbt) {
    memo.blockSize = DbtBlockSize;
    memo.nextFreeBlock = platform::ReadLe32(start, 0);
  } else {
    memo.nextFreeBlock = ReadBe32(start, 0);
    // Bytes 02 00 give 512. Zero is refused because the block count below divides by this value.
    memo.blockSize = static_cast<int64_t>(start[6]) << 8 | start[7];
    if (memo.blockSize == 0) return std::nullopt;
  }
  // Rounds up so that a partly filled last block counts: 1100 bytes in blocks of 512 give (1100 +
  // 511) / 512 = 3.
  memo.blocks = (length + memo.blockSize - 1) / memo.blockSize;
  return memo;
}

MemoLookup FindMemoFile(const platform::Files& files, const std::string& tablePath,
                        uint8_t version) {
  const size_t slash = tablePath.rfind('/');
  const size_t dot = tablePath.rfind('.');
  // A dot counts as the start of an extension only after the last slash: data/orders.dbf gives
  // data/orders, but data.old/orders is kept whole.
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? tablePath.substr(0, dot)
                               : tablePath;
  // FoxPro and Visual FoxPro write .FPT; dBASE writes .DBT.
  const bool foxPro = version == 0xF5 || version == 0xFB || (version >= 0x30 && version <= 0x32);
  const std::array<std::pair<const char*, MemoKind>, 4> dbtFirst{{{".DBT", MemoKind::Dbt},
                                                                  {".dbt", MemoKind::Dbt},
                                                                  {".FPT", MemoKind::Fpt},
                                                                  {".fpt", MemoKind::Fpt}}};
  // The same four pairs with the kinds swapped, so capitals are still tried before small letters
  // within a kind.
  const std::array<std::pair<const char*, MemoKind>, 4> fptFirst{
      {dbtFirst[2], dbtFirst[3], dbtFirst[0], dbtFirst[1]}};

  MemoLookup lookup;
  for (const auto& [extension, kind] : foxPro ? fptFirst : dbtFirst) {
    const std::string path = stem + extension;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before error, because a path that does not exist may set error too and must lead to
    // the next spelling, not to Unreadable.
    if (status.type() == std::filesystem::file_type::not_found) continue;
    lookup.file.path = path;
    lookup.file.kind = kind;
    if (error) {
      lookup.state = MemoState::Unreadable;
      lookup.reason = error.message();
      return lookup;
    }
    if (status.type() != std::filesystem::file_type::regular) {
      lookup.state = MemoState::Unreadable;
      lookup.reason = "not a regular file";
      return lookup;
    }
    int openError = 0;
    std::optional<platform::File> file = files.Open(path, platform::OpenMode::Read, &openError);
    if (!file) {
      lookup.state = MemoState::Unreadable;
      lookup.reason = std::strerror(openError);
      return lookup;
    }
    const int64_t length = file->Length();
    std::array<uint8_t, 8> start{};
    // A negative length is passed on as the error; otherwise a short file may give fewer than 8
    // bytes, which ParseMemoHeader refuses.
    const int64_t got = length < 0 ? length : file->ReadAt(0, start.data(), 8);
    if (got < 0) {
      lookup.state = MemoState::Unreadable;
      lookup.reason = std::strerror(static_cast<int>(-got));
      return lookup;
    }
    std::optional<MemoFile> memo =
        ParseMemoHeader(kind, std::span(start.data(), static_cast<size_t>(got)), length);
    if (!memo || length < MemoHeaderSize) {
      lookup.state = MemoState::BadHeader;
      // With 8 bytes read, a failed parse can only mean a block size of 0. A file of 300 bytes
      // with a good block size parses, but is still too short.
      lookup.reason = !memo && got >= 8 ? "its header gives a block size of 0"
                                        : "it is shorter than its 512-byte header";
      return lookup;
    }
    // ParseMemoHeader leaves path empty, so it is set before the result replaces lookup.file.
    memo->path = path;
    lookup.state = MemoState::Found;
    lookup.file = *memo;
    return lookup;
  }
  lookup.state = MemoState::Missing;
  // No file was found, so path holds the name without an extension.
  lookup.file.path = stem;
  return lookup;
}

// block is meaningful only when Block is returned; after NotABlock it may hold the digits read so
// far.
MemoValue ParseMemoValue(std::string_view bytes, int64_t& block) {
  block = 0;
  // The width alone decides: four bytes are read as binary even if they look like digits, so 0C 00
  // 00 00 is block 12.
  if (bytes.size() == 4) {
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
    block = platform::ReadLe32(std::span(raw, 4), 0);
    return block == 0 ? MemoValue::None : MemoValue::Block;
  }
  size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\0')) ++i;
  size_t digits = 0;
  // Blanks are allowed around the digits but not between them: "   12" gives 12, while "1 2" stops
  // at the 2 and is no block number. The limit is tested before the multiplication, so block
  // cannot overflow however wide the field is, and leading zeros do not count towards it.
  for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i, ++digits) {
    // more digits than a block number can have are no block number
    if (block > (int64_t{1} << 40)) return MemoValue::NotABlock;
    block = block * 10 + (bytes[i] - '0');
  }
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\0')) ++i;
  if (i != bytes.size()) return MemoValue::NotABlock;
  if (digits == 0 || block == 0) return MemoValue::None;
  return MemoValue::Block;
}

}  // namespace tabulon::check
