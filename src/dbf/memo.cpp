/*
 * Turns the bytes of a memo field into a block number, finds the table's memo file and reads the
 * text that block holds, in the dBASE III, dBASE IV or FoxPro layout. A read goes from
 * ParseMemoReference through OpenMemoFile to ReadMemoBlock, which checks the number against the
 * file's geometry before touching the block. Failures travel as a MemoStatus inside MemoRead, and
 * MemoMessage words them at the end. For copying, StoredMemo yields a memo in its on-disk form,
 * MemoFileWriter lays such forms out in a new file, and MemoFieldBytes encodes the resulting
 * number for the record.
 */
#include "dbf/memo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>

#include "dbf/record_access.h"
#include "platform/text.h"

namespace tabulon::dbf {

namespace {

constexpr int64_t Dbase3BlockSize = 512;
// dBASE IV and FoxPro blocks start with 8 bytes: a mark or type, then the length.
constexpr int64_t BlockHeaderSize = 8;

// Each byte is widened to unsigned before its shift: a plain uint8_t would be promoted to int, and
// a top byte of 0x80 or more would then reach the sign bit.
uint32_t ReadBe32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A result without text or path. The reference goes along in its shown form so that MemoMessage
// can name the block even when nothing was read.
MemoRead Status(MemoStatus status, const MemoReference& reference) {
  MemoRead read;
  read.status = status;
  read.reference = reference.shown;
  return read;
}

// Reads count bytes at offset into text; false when the read failed or came back short
// (the file changed under it).
bool ReadExactly(platform::File& memo, int64_t offset, int64_t count, std::string& text) {
  // The size is set before the read, so after a failure text holds count bytes that must not be
  // used. The caller checks count against the file's length and the size limit first, since this
  // allocates all of it.
  text.resize(static_cast<size_t>(count));
  return count == 0 || memo.ReadAt(offset, text.data(), count) == count;
}

// dBASE III: the text runs over as many blocks as it needs, up to 0x1A 0x1A. Some writers
// end the file's last memo without the marker: the end of the file ends it too, and a
// single 0x1A just before it is the marker's first byte.
MemoRead ReadDbase3(platform::File& memo, int64_t length, const MemoReference& reference) {
  constexpr int64_t Chunk = 64 * 1024;
  std::string text;
  bool ended = false;
  // BlockProblem has already placed the block inside the file, so the first product neither
  // overflows nor starts at or past length.
  for (int64_t at = reference.block * Dbase3BlockSize; at < length && !ended;) {
    const int64_t count = std::min(Chunk, length - at);
    // the marker may straddle two reads
    const size_t searchFrom = text.empty() ? 0 : text.size() - 1;
    // New bytes are read straight in behind those already held. The search then starts one byte
    // before them, so a 0x1A ending one 64 KB chunk and a 0x1A opening the next are still seen as
    // a pair.
    const size_t readTo = text.size();
    text.resize(readTo + static_cast<size_t>(count));
    if (memo.ReadAt(at, text.data() + readTo, count) != count)
      return Status(MemoStatus::ReadFailed, reference);
    at += count;
    const size_t end = text.find("\x1A\x1A", searchFrom);
    if (end != std::string::npos) {
      // Cuts off the marker and whatever the chunk brought in after it, such as padding or the
      // memos that follow.
      text.resize(end);
      ended = true;
    } else if (static_cast<int64_t>(text.size()) > MaxMemoBytes) {
      // Stops a memo without a marker from pulling in the rest of a large file: text exceeds the
      // limit by at most one chunk.
      return Status(MemoStatus::TooLong, reference);
    }
  }
  // Only without the pair: "abc" and one 0x1A at the end of the file give "abc", while a lone 0x1A
  // elsewhere stays part of the text.
  if (!ended && !text.empty() && text.back() == '\x1A') text.pop_back();
  // Needed again after the loop, because a marker found in the last chunk skips the check there
  // although the text before it may already be over the limit.
  if (static_cast<int64_t>(text.size()) > MaxMemoBytes)
    return Status(MemoStatus::TooLong, reference);
  MemoRead read = Status(MemoStatus::Text, reference);
  read.text = std::move(text);
  return read;
}

// Why there is no block to read, before any file is looked at.
std::optional<MemoStatus> NoBlockToRead(MemoFormat format, const MemoReference& reference) {
  // An empty reference comes before the format, so an empty memo field reports Empty even in a
  // table whose version has no memo file.
  if (reference.kind == MemoReference::Kind::Empty) return MemoStatus::Empty;
  if (reference.kind == MemoReference::Kind::Bad) return MemoStatus::BadNumber;
  if (format == MemoFormat::None) return MemoStatus::NoMemoFormat;
  return std::nullopt;
}

// A dBASE IV or FoxPro memo: the 8-byte block header, then its text.
MemoRead ReadWithBlockHeader(platform::File& memo, const MemoGeometry& geometry,
                             const MemoReference& reference) {
  const MemoFormat format = geometry.format;
  const int64_t length = geometry.length;
  const int64_t start = reference.block * geometry.blockSize;
  std::array<uint8_t, BlockHeaderSize> block{};
  // BlockProblem has made sure that these 8 bytes lie inside the file, so a short read here is a
  // read failure and not a bad block number.
  if (memo.ReadAt(start, block.data(), BlockHeaderSize) != BlockHeaderSize)
    return Status(MemoStatus::ReadFailed, reference);
  int64_t textLength = 0;
  if (format == MemoFormat::Dbase4) {
    // bytes 0-3 FF FF 08 00; bytes 4-7 the length, little-endian, the 8 bytes included
    if (block[0] != 0xFF || block[1] != 0xFF || block[2] != 0x08 || block[3] != 0x00)
      return Status(MemoStatus::Damaged, reference);
    const int64_t stored = platform::ReadLe32(block, 4);
    // The stored length counts its own header: 20 means 12 bytes of text, 8 an empty memo. Below 8
    // the subtraction would go negative.
    if (stored < BlockHeaderSize) return Status(MemoStatus::Damaged, reference);
    textLength = stored - BlockHeaderSize;
  } else {
    // bytes 0-3 the type (0 picture, 1 text, 2 object), bytes 4-7 the length, both big-endian
    if (ReadBe32(block.data()) > 2) return Status(MemoStatus::Damaged, reference);
    textLength = ReadBe32(block.data() + 4);
  }
  // dBASE IV has no type field, so its memos count as type 1, text. For FoxPro the type is kept
  // for StoredMemo, which writes it back unchanged.
  const uint32_t type = format == MemoFormat::FoxPro ? ReadBe32(block.data()) : 1;
  // The right side cannot be negative once BlockProblem has passed the block. Both length checks
  // come before ReadExactly, so a damaged length never leads to a huge allocation; one that is
  // also past the end of the file is reported as that rather than as too long.
  if (textLength > length - start - BlockHeaderSize)
    return Status(MemoStatus::LengthBeyondFile, reference);
  if (textLength > MaxMemoBytes) return Status(MemoStatus::TooLong, reference);
  MemoRead read = Status(MemoStatus::Text, reference);
  read.blockType = type;
  if (!ReadExactly(memo, start + BlockHeaderSize, textLength, read.text))
    return Status(MemoStatus::ReadFailed, reference);
  return read;
}

}  // namespace

// Goes by the version byte alone, without looking for a file. Other versions give None, which ends
// a read with NoMemoFormat unless the reference itself is empty or bad.
MemoFormat MemoFormatOf(uint8_t version) {
  switch (version) {
    case 0x83:
      return MemoFormat::Dbase3;
    case 0x8B:
    case 0x8C:
      return MemoFormat::Dbase4;
    case 0xF5:
    case 0x30:
    case 0x31:
    case 0x32:
      return MemoFormat::FoxPro;
    default:
      return MemoFormat::None;
  }
}

// Accepts both ways of storing a block number: 4 binary bytes, little-endian, or decimal digits
// with blanks around them. The field's length decides which: the bytes 05 01 00 00 are block 261,
// the text "       261" is the same block.
MemoReference ParseMemoReference(std::string_view fieldBytes) {
  MemoReference reference;
  // Four blanks are an empty field. Read as binary they would be block 0x20202020.
  if (fieldBytes.size() == 4 && fieldBytes != "    ") {
    const auto* bytes = reinterpret_cast<const uint8_t*>(fieldBytes.data());
    reference.block = platform::ReadLe32(std::span<const uint8_t>(bytes, 4), 0);
    reference.kind = reference.block == 0 ? MemoReference::Kind::Empty : MemoReference::Kind::Block;
    reference.shown = std::to_string(reference.block);
    return reference;
  }
  const std::string text = platform::Trim(fieldBytes);
  reference.shown = text;
  if (text.empty()) return reference;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    reference.kind = MemoReference::Kind::Bad;
    return reference;
  }
  // Saturates: a number of more digits than any file has blocks lies beyond it all the same.
  int64_t block = 0;
  for (char c : text) {
    // Tested before multiplying: up to this bound, block * 10 + 9 still fits 64 bits. The
    // saturated value then fails BlockProblem as beyond the file, while shown keeps the digits as
    // they stand in the record.
    if (block > (std::numeric_limits<int64_t>::max() - 9) / 10) {
      block = std::numeric_limits<int64_t>::max();
      break;
    }
    block = block * 10 + (c - '0');
  }
  reference.block = block;
  reference.kind = block == 0 ? MemoReference::Kind::Empty : MemoReference::Kind::Block;
  // Zeros written as text mean no memo, just like blanks, so nothing is left to show.
  if (block == 0) reference.shown.clear();
  return reference;
}

// The paths to try, in order of preference: the table's path with its extension replaced, first in
// the letter case of the table's own name, then in upper and in lower case. The list is empty only
// for None.
std::vector<std::string> MemoPathCandidates(const std::string& tablePath, MemoFormat format) {
  if (format == MemoFormat::None) return {};
  const std::string upper = format == MemoFormat::FoxPro ? ".FPT" : ".DBT";
  const size_t slash = tablePath.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A dot before nameStart belongs to a directory: "/data.d/cust" has no extension, and cutting at
  // that dot would lose the file name.
  const size_t dot = tablePath.find_last_of('.');
  const std::string stem =
      dot == std::string::npos || dot < nameStart ? tablePath : tablePath.substr(0, dot);
  std::vector<std::string> paths;
  for (const std::string& extension :
       {platform::ExtensionInCaseOf(tablePath.substr(nameStart), upper), upper,
        platform::Lower(upper)}) {
    const std::string path = stem + extension;
    // The first choice is often the same as one of the other two; each path is tried once.
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  }
  return paths;
}

// Works from the first bytes and the length alone and reads no file. start may be empty when the
// file is too short for a header; dBASE III does not look at it, since its block size is fixed.
// The first problem found goes into status, and blocks is then not computed.
MemoGeometry MemoGeometryOf(MemoFormat format, std::span<const uint8_t> start, int64_t length) {
  MemoGeometry geometry;
  geometry.format = format;
  geometry.length = length;
  if (format == MemoFormat::None) {
    geometry.status = MemoStatus::NoMemoFormat;
    return geometry;
  }
  if (length <= 0) {
    geometry.status = MemoStatus::EmptyFile;
    return geometry;
  }
  if (format == MemoFormat::Dbase3) {
    geometry.blockSize = Dbase3BlockSize;
  } else if (length < MemoHeaderSize || static_cast<int64_t>(start.size()) < MemoHeaderSize) {
    geometry.status = MemoStatus::BadFileHeader;
    return geometry;
  } else {
    // dBASE IV: bytes 20-21, little-endian. FoxPro: bytes 6-7, big-endian.
    geometry.blockSize =
        format == MemoFormat::Dbase4 ? platform::ReadLe16(start, 20) : start[6] << 8 | start[7];
    // A size of 0 would make the division below fail.
    if (geometry.blockSize == 0) {
      geometry.status = MemoStatus::BadFileHeader;
      return geometry;
    }
  }
  // Rounds up, so a cut last block counts: 1025 bytes in blocks of 512 are 3 blocks, numbered 0 to
  // 2.
  geometry.blocks = (length - 1) / geometry.blockSize + 1;
  return geometry;
}

// Tells whether a block number can be read at all. It needs a geometry that MemoGeometryOf
// completed without a problem, and it must run before block is multiplied by the block size
// anywhere else.
std::optional<MemoStatus> BlockProblem(const MemoGeometry& geometry, int64_t block) {
  // blocks came by division: block x size is only formed below it, where it fits 64 bits.
  if (block >= geometry.blocks) return MemoStatus::BeyondFile;
  // dBASE III text begins at the block's first byte, so there is no block header that has to fit.
  if (geometry.format == MemoFormat::Dbase3) return std::nullopt;
  const int64_t start = block * geometry.blockSize;
  if (start < MemoHeaderSize) return MemoStatus::InHeader;
  // The last block may be cut so short that its 8 header bytes run past the end of the file.
  if (start + BlockHeaderSize > geometry.length) return MemoStatus::BeyondFile;
  return std::nullopt;
}

// Checks in order of cost: the reference, the file's length, its header, the block's place, and
// only then the block. The file header is read anew on each call, so no state is kept between
// calls.
MemoRead ReadMemoBlock(platform::File& memo, MemoFormat format, const MemoReference& reference) {
  if (std::optional<MemoStatus> status = NoBlockToRead(format, reference))
    return Status(*status, reference);
  const int64_t length = memo.Length();
  if (length < 0) return Status(MemoStatus::ReadFailed, reference);
  std::array<uint8_t, MemoHeaderSize> header{};
  // A file too short for the header is not read; the empty span passed on instead makes
  // MemoGeometryOf report BadFileHeader, or EmptyFile at length 0.
  const bool readHeader = format != MemoFormat::Dbase3 && length >= MemoHeaderSize;
  if (readHeader && memo.ReadAt(0, header.data(), MemoHeaderSize) != MemoHeaderSize)
    return Status(MemoStatus::ReadFailed, reference);
  const MemoGeometry geometry = MemoGeometryOf(
      format, std::span<const uint8_t>(header.data(), readHeader ? header.size() : 0), length);
  if (geometry.status != MemoStatus::Text) return Status(geometry.status, reference);
  if (std::optional<MemoStatus> problem = BlockProblem(geometry, reference.block))
    return Status(*problem, reference);
  if (format == MemoFormat::Dbase3) return ReadDbase3(memo, length, reference);
  return ReadWithBlockHeader(memo, geometry, reference);
}

// For a single memo: the MemoFile lives only for this call, so the memo file is looked for and
// opened each time. Passes over many records do better with one MemoFile of their own.
MemoRead ReadMemo(const platform::Files& files, const Table& table, int f) {
  if (f < 1 || f > table.fieldCount() || table.field(f).type() != 'M')
    return Status(MemoStatus::NotMemoField, {});
  MemoFile memo(files, table);
  return memo.Read(FieldBytes(table, f));
}

MemoFileFound OpenMemoFile(const platform::Files& files, const std::string& tablePath,
                           MemoFormat format) {
  MemoFileFound found;
  if (format == MemoFormat::None) {
    found.status = MemoStatus::NoMemoFormat;
    return found;
  }
  const std::vector<std::string> candidates = MemoPathCandidates(tablePath, format);
  // When no candidate exists, the path reported is the preferred one. front() is valid because a
  // format other than None gives at least one path.
  found.path = candidates.front();
  for (const std::string& path : candidates) {
    int error = 0;
    std::optional<platform::File> memo = files.Open(path, platform::OpenMode::Read, &error);
    // Only a missing file moves on to the next spelling. One that exists but cannot be opened ends
    // the search, so that its error is reported and not hidden behind another file or "no memo
    // file".
    if (!memo && error == ENOENT) continue;
    found.path = path;
    found.status = memo ? MemoStatus::Text : MemoStatus::OpenFailed;
    found.file = std::move(memo);
    return found;
  }
  return found;
}

// Which field types hold memo block numbers depends on the format: B does so in dBASE IV but not
// in FoxPro, P the other way round. ReadMemo is narrower and takes M alone.
bool NamesMemoBlocks(uint8_t fieldType, MemoFormat format) {
  switch (format) {
    case MemoFormat::None:
      return false;
    case MemoFormat::Dbase3:
      return fieldType == 'M';
    case MemoFormat::Dbase4:
      return fieldType == 'M' || fieldType == 'B' || fieldType == 'G';
    case MemoFormat::FoxPro:
      return fieldType == 'M' || fieldType == 'G' || fieldType == 'P';
  }
  return false;
}

namespace {

void PutBe32(std::string& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace

// The memo as its block stores it, header or end marker included, ready for MemoFileWriter::Add.
// The header is rebuilt from the text just read, not copied. nullopt covers every status but Text,
// so an empty reference gives it too.
std::optional<std::string> StoredMemo(platform::File& memo, MemoFormat format,
                                      const MemoReference& reference) {
  MemoRead read = ReadMemoBlock(memo, format, reference);
  if (read.status != MemoStatus::Text) return std::nullopt;
  // The pair is added even where the source's last memo ended with the file, since in the new file
  // other bytes may follow.
  if (format == MemoFormat::Dbase3) return read.text + "\x1A\x1A";
  std::string stored(static_cast<size_t>(BlockHeaderSize), '\0');
  if (format == MemoFormat::Dbase4) {
    // The explicit length is needed because the mark contains a NUL, which would end a plain C
    // string after three bytes.
    stored.replace(0, 4, "\xFF\xFF\x08\x00", 4);
    PutLe32(stored, 4, static_cast<uint32_t>(read.text.size() + BlockHeaderSize));
  } else {
    PutBe32(stored, 0, read.blockType);
    PutBe32(stored, 4, static_cast<uint32_t>(read.text.size()));
  }
  stored += read.text;
  if (format == MemoFormat::Dbase4) {
    // the rest of the memo's last block as the source holds it: readers that take the
    // length for the text's alone read 8 bytes past it, and get there what they got
    // from the source
    std::array<uint8_t, 2> size{};
    // MemoRead does not carry the block size, so it is read again from the file header.
    if (memo.ReadAt(20, size.data(), 2) != 2) return std::nullopt;
    const int64_t blockSize = platform::ReadLe16(size, 0);
    if (blockSize == 0) return stored;
    const int64_t start = reference.block * blockSize;
    const auto used = static_cast<int64_t>(stored.size());
    // Rounds the memo's end up to a block boundary, but not past the end of the file. With blocks
    // of 512, block 3 and 520 bytes used, the memo runs from 1536 to 2056 and its last block ends
    // at 2560, which leaves 504 bytes to copy.
    const int64_t end =
        std::min((start + used + blockSize - 1) / blockSize * blockSize, memo.Length());
    std::string rest;
    if (end > start + used && !ReadExactly(memo, start + used, end - start - used, rest))
      return std::nullopt;
    stored += rest;
  }
  return stored;
}

// The inverse of ParseMemoReference: 4-byte fields get the little-endian number, others
// right-aligned digits. Block 261 in a 10-byte field is 7 blanks and "261"; a block of 0 or below
// leaves it blank.
std::string MemoFieldBytes(size_t fieldLength, int64_t block) {
  if (fieldLength == 4) {
    std::string bytes(4, '\0');
    PutLe32(bytes, 0, static_cast<uint32_t>(block));
    return bytes;
  }
  std::string bytes(fieldLength, ' ');
  if (block <= 0) return bytes;
  const std::string digits = std::to_string(block);
  // A number wider than the field leaves it blank, because cut digits would name some other memo.
  if (digits.size() > fieldLength) return bytes;
  return bytes.replace(fieldLength - digits.size(), digits.size(), digits);
}

MemoFileWriter::MemoFileWriter(MemoFormat format, std::string sourceHeader)
    : format_(format), header_(std::move(sourceHeader)) {
  // Cut or filled with zeros to the full header size, so the fixed offsets below exist even for an
  // empty source header. This comes before bytes is taken, as resizing may move the buffer.
  header_.resize(static_cast<size_t>(MemoHeaderSize), '\0');
  const auto* bytes = reinterpret_cast<const uint8_t*>(header_.data());
  const std::span<const uint8_t> start(bytes, header_.size());
  // dBASE III blocks are 512 bytes; dBASE IV gives the size at 20-21, FoxPro at 6-7
  if (format == MemoFormat::Dbase4) {
    blockSize_ = platform::ReadLe16(start, 20);
    // A missing size gets a default, which is also written into the header: bytes 0 and 2,
    // little-endian, are 512. Readers would otherwise find 0 there and refuse the file.
    if (blockSize_ == 0) {
      blockSize_ = 512;
      header_[20] = 0;
      header_[21] = 2;
    }
  } else if (format == MemoFormat::FoxPro) {
    blockSize_ = start[6] << 8 | start[7];
    if (blockSize_ == 0) {
      blockSize_ = 64;
      header_[6] = 0;
      header_[7] = 64;
    }
  }
  // The first block that starts at or after the end of the file header; a lower number would be
  // refused as InHeader. From here on, pendingOffset_ plus the size of pending_ equals nextBlock_
  // times blockSize_, which Add and Taken both preserve.
  nextBlock_ = (MemoHeaderSize + blockSize_ - 1) / blockSize_;
  pendingOffset_ = nextBlock_ * blockSize_;
}

// Returns the number to store in the record and queues the bytes, filled with zeros to whole
// blocks. With blocks of 64, 70 bytes take 2 blocks and 58 zeros. Even empty input takes one
// block, so no two memos share a number.
int64_t MemoFileWriter::Add(std::string_view stored) {
  const int64_t block = nextBlock_;
  const int64_t blocks =
      std::max<int64_t>(1, (static_cast<int64_t>(stored.size()) + blockSize_ - 1) / blockSize_);
  pending_.append(stored);
  pending_.append(static_cast<size_t>(blocks * blockSize_) - stored.size(), '\0');
  nextBlock_ += blocks;
  return block;
}

// To be called once the pending bytes have been written at pendingOffset_: it moves the offset
// past them and drops them. Block numbers already handed out stay valid.
void MemoFileWriter::Taken() {
  pendingOffset_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
}

// Reflects the blocks added so far, so the header that ends up in the file has to be taken after
// the last Add.
std::string MemoFileWriter::Header() const {
  std::string header = header_;
  // the next free block: little-endian in dBASE's files, big-endian in FoxPro's
  if (format_ == MemoFormat::FoxPro)
    PutBe32(header, 0, static_cast<uint32_t>(nextBlock_));
  else
    PutLe32(header, 0, static_cast<uint32_t>(nextBlock_));
  return header;
}

MemoFile::MemoFile(const platform::Files& files, const Table& table)
    : files_(files), tablePath_(table.path), format_(MemoFormatOf(table.header.version())) {}

// Opens the memo file at the first reference that needs it and keeps it for later calls. Empty and
// bad references return before that, so a table whose memos are all empty never opens one.
MemoRead MemoFile::Read(std::string_view fieldBytes) {
  const MemoReference reference = ParseMemoReference(fieldBytes);
  if (std::optional<MemoStatus> status = NoBlockToRead(format_, reference))
    return Status(*status, reference);
  // looked_ is set whether or not a file was found. A missing or unopenable file is therefore
  // searched for once, and later reads repeat the remembered status and path.
  if (!looked_) {
    MemoFileFound found = OpenMemoFile(files_, tablePath_, format_);
    file_ = std::move(found.file);
    missing_.status = found.status;
    missing_.memoPath = found.path;
    looked_ = true;
  }
  if (!file_) {
    MemoRead read = Status(missing_.status, reference);
    read.memoPath = missing_.memoPath;
    return read;
  }
  MemoRead read = ReadMemoBlock(*file_, format_, reference);
  read.memoPath = file_->path();
  return read;
}

// The text to show for a read's outcome, empty on success. Messages about opening and reading give
// the whole path, those about the memo file's content only its name, and those about a block the
// number as the record shows it.
std::string MemoMessage(const MemoRead& read, const Table& table) {
  const std::string memoName = FileNameOf(read.memoPath);
  switch (read.status) {
    case MemoStatus::Text:
      return "";
    case MemoStatus::NotMemoField:
      return "Not A Memo Field";
    case MemoStatus::NoMemoFormat: {
      // Two hex digits and the closing NUL: version 3 is shown as "03".
      char version[3];
      std::snprintf(version, sizeof version, "%02X", table.header.version());
      return "No Memo File For Version " + std::string(version);
    }
    case MemoStatus::NoMemoFile:
      return "No Memo File For: " + FileNameOf(table.path);
    case MemoStatus::OpenFailed:
      return "Open Error On: " + read.memoPath;
    case MemoStatus::ReadFailed:
      return "Read Error On Memo: " + read.memoPath;
    case MemoStatus::EmptyFile:
      return "Memo File Empty: " + memoName;
    case MemoStatus::BadFileHeader:
      return "Bad Memo File Header: " + memoName;
    case MemoStatus::Empty:
      return "Empty Memo";
    case MemoStatus::BadNumber:
      return "Bad Memo Block Number: " + read.reference;
    case MemoStatus::InHeader:
      return "Memo Block In Header: " + read.reference;
    case MemoStatus::BeyondFile:
      return "Memo Block Beyond File: " + read.reference;
    case MemoStatus::LengthBeyondFile:
      return "Memo Length Beyond File: " + read.reference;
    case MemoStatus::Damaged:
      return "Memo Block Damaged: " + read.reference;
    case MemoStatus::TooLong:
      return "Memo Too Long: " + read.reference;
  }
  return "";
}

}  // namespace tabulon::dbf
