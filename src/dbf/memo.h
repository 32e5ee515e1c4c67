#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.h"
#include "platform/files.h"

namespace tabulon::dbf {

// The memo file a table's version byte names.
enum class MemoFormat {
  None,    // the version byte names no memo file
  Dbase3,  // .DBT, 512-byte blocks, the text ends at 0x1A 0x1A
  Dbase4,  // .DBT, block size in the header, a length in each block's header
  FoxPro,  // .FPT, block size in the header, big-endian block headers
};
// 0x83 Dbase3; 0x8B, 0x8C (level 7) Dbase4; 0xF5, 0x30, 0x31, 0x32 FoxPro; others None.
MemoFormat MemoFormatOf(uint8_t version);

// Every memo file starts with a 512-byte header; block numbers count from its start.
inline constexpr int64_t MemoHeaderSize = 512;

// The longest memo shown: a length or a text without its end marker past it is refused.
inline constexpr int64_t MaxMemoBytes = 16 * 1024 * 1024;

enum class MemoStatus {
  Text,              // text holds the memo
  NotMemoField,      // the field is not of type M
  NoMemoFormat,      // the version byte names no memo file
  NoMemoFile,        // no memo file beside the table
  OpenFailed,        // the memo file is there but could not be opened
  ReadFailed,        // a read of the memo file failed
  EmptyFile,         // the memo file holds 0 bytes
  BadFileHeader,     // shorter than its 512-byte header, or a block size of 0
  Empty,             // blanks or zero: the record has no memo
  BadNumber,         // not a block number: a sign or other characters
  InHeader,          // the block lies in the memo file's header
  BeyondFile,        // the block, or its block header, lies past the end of the file
  LengthBeyondFile,  // the block header's length reaches past the end of the file
  Damaged,           // a block header that is not one: no dBASE IV mark, an unknown FoxPro type
  TooLong,           // more than MaxMemoBytes
};

struct MemoRead {
  MemoStatus status = MemoStatus::Empty;
  std::string text;        // Text: the memo's bytes as stored, without block header or end marker
  uint32_t blockType = 1;  // FoxPro: the block's type, 0 picture, 1 text, 2 object
  std::string memoPath;    // the memo file read, or the first name looked for
  std::string reference;   // the block number, or the field's bytes when they are none
};

// What a memo field's bytes say: 10 digits (blanks before them) or, in a field of 4 bytes,
// a little-endian binary number (Visual FoxPro). Blanks and zero: no memo.
struct MemoReference {
  enum class Kind { Empty, Block, Bad } kind = Kind::Empty;
  int64_t block = 0;
  std::string shown;  // the number, or the bytes trimmed when they are none
};
MemoReference ParseMemoReference(std::string_view fieldBytes);

// The memo file's names to look for beside the table, in order: the table's name with the
// format's extension in the case of the name's last letter, then in capitals, then in small
// letters. None for MemoFormat::None.
std::vector<std::string> MemoPathCandidates(const std::string& tablePath, MemoFormat format);

// The blocks of a memo file, as its length and its first bytes give them.
struct MemoGeometry {
  MemoFormat format = MemoFormat::None;
  // Text when blocks can be read; else NoMemoFormat, EmptyFile or BadFileHeader.
  MemoStatus status = MemoStatus::Text;
  int64_t length = 0;
  int64_t blockSize = 0;
  int64_t blocks = 0;  // the blocks that begin inside the file, the header's included
};
// start: the file's first bytes, 512 of them when it has as many. A dBASE III file has
// 512-byte blocks; dBASE IV gives the block size at bytes 20-21 (little-endian), FoxPro at
// bytes 6-7 (big-endian), and both need the whole 512-byte header.
MemoGeometry MemoGeometryOf(MemoFormat format, std::span<const uint8_t> start, int64_t length);
// Why no memo can start at the block in a file of usable geometry: InHeader, or BeyondFile
// (for dBASE IV and FoxPro also when the block's 8-byte header passes the end); nullopt
// when one can.
std::optional<MemoStatus> BlockProblem(const MemoGeometry& geometry, int64_t block);

// The memo of field f of the record in the Record buffer, read from the memo file beside
// the table. The memo file is opened for reading only and closed again; nothing is written.
MemoRead ReadMemo(const platform::Files& files, const Table& table, int f);
// The memo a reference names in an open memo file of the format.
MemoRead ReadMemoBlock(platform::File& memo, MemoFormat format, const MemoReference& reference);

// The memo file beside a table: the first of its candidates that is there, open for
// reading. status: Text when opened; NoMemoFormat, NoMemoFile or OpenFailed otherwise.
struct MemoFileFound {
  MemoStatus status = MemoStatus::NoMemoFile;
  std::optional<platform::File> file;
  std::string path;  // the file opened, or the first name looked for
};
MemoFileFound OpenMemoFile(const platform::Files& files, const std::string& tablePath,
                           MemoFormat format);

// Whether a field of this type names memo blocks in a table of the memo format: M in every
// one; G and P in FoxPro's; B and G in dBASE IV's (FoxPro's B is a number in the record).
bool NamesMemoBlocks(uint8_t fieldType, MemoFormat format);

// The memo a reference names as another memo file of the same format stores it from the
// start of a block: dBASE III the text and 0x1A 0x1A; dBASE IV the block header (FF FF 08
// 00, then the length, the 8 bytes counted) and the text; FoxPro the type and the length,
// big-endian, and the bytes. nullopt when the memo cannot be read.
std::optional<std::string> StoredMemo(platform::File& memo, MemoFormat format,
                                      const MemoReference& reference);

// A field's bytes naming block n, in the form the field has: in a field of 4 bytes
// (Visual FoxPro) the number binary, little-endian; otherwise its digits right-aligned
// in blanks. Block 0: no memo (blanks, or zero bytes in 4).
std::string MemoFieldBytes(size_t fieldLength, int64_t block);

// A memo file being written with memos copied from one of the same format: its header is
// the source's first 512 bytes (block size and all), or the format's usual one where there
// is none, with the next free block its own; the memos follow, each from a block's start
// and padded to whole blocks.
class MemoFileWriter {
 public:
  MemoFileWriter(MemoFormat format, std::string sourceHeader);
  int64_t blockSize() const { return blockSize_; }
  // Appends a memo as StoredMemo gives it; returns its block number.
  int64_t Add(std::string_view stored);
  // The bytes added and not yet taken, and the file offset they go to.
  const std::string& pending() const { return pending_; }
  int64_t pendingOffset() const { return pendingOffset_; }
  void Taken();
  // The 512 header bytes with the next free block.
  std::string Header() const;

 private:
  MemoFormat format_;
  std::string header_;
  int64_t blockSize_ = 512;
  int64_t nextBlock_ = 1;
  std::string pending_;
  int64_t pendingOffset_ = MemoHeaderSize;
};

// The memo file beside a table, for reading the memos of many records (an extract's): it
// is looked for and opened for reading at the first memo that needs it, and stays open
// until the object ends. Each memo reads as ReadMemo reads it.
class MemoFile {
 public:
  MemoFile(const platform::Files& files, const Table& table);
  // The memo the bytes of a memo field name.
  MemoRead Read(std::string_view fieldBytes);

 private:
  const platform::Files& files_;
  std::string tablePath_;
  MemoFormat format_;
  bool looked_ = false;
  std::optional<platform::File> file_;
  MemoRead missing_;  // why there is no file, once looked for
};

// The message for a memo that cannot be shown, e.g. "Memo Block Beyond File: 12"; the
// table names itself in "No Memo File For: CUSTOMER.DBF".
std::string MemoMessage(const MemoRead& read, const Table& table);

}  // namespace tabulon::dbf
