#include "index/index_header.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "platform/text.h"

namespace tabulon::index {

namespace {

constexpr int NtxHeaderBytes = 279;
constexpr int NdxHeaderBytes = 512;
constexpr int CompactHeaderBytes = 1023;

// A compound index begins with the 1024-byte compact header of its tag directory (512
// bytes of values, 512 of expression pool); every node is 512 bytes, and so is each
// half of a tag's own header.
constexpr int64_t NodeSize = 512;
constexpr int64_t CompactHeaderSize = 1024;
constexpr int MaxCompactKeyLength = 240;
// A tag directory of this many nodes would hold tens of thousands of tags: past it the
// chain is taken as damaged rather than read on across a large file.
constexpr int MaxDirectoryNodes = 1024;

using platform::ReadLe16;
using platform::ReadLe32;
int32_t Signed32(std::span<const uint8_t> b, size_t at) {
  return static_cast<int32_t>(ReadLe32(b, at));
}
int16_t Signed16(std::span<const uint8_t> b, size_t at) {
  return static_cast<int16_t>(ReadLe16(b, at));
}
// Interior nodes of a compact index keep their record numbers and pointers high byte first.
uint32_t Be32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | static_cast<uint32_t>(b[at + 3]);
}

// The bytes before the first NUL of a fixed field (the whole field when it has none).
std::string CutAtNul(std::span<const uint8_t> field) {
  auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return std::string(field.begin(), end);
}

std::string UniqueLine(uint8_t flag) {
  return flag == 1 ? "Unique," : "Not Unique,";
}

// Byte 1 of an NTX header: at most one word, the lowest bit that is set winning.
std::string NtxFlagWord(uint8_t flags) {
  if (flags & 1) return " Conditional";
  if (flags & 8) return " Partial";
  if (flags & 16) return " New Lock Type";
  return "";
}

// The NTX header as read, its first 279 bytes. Values are little-endian and shown signed.
namespace ntx {
constexpr size_t Flags = 1;       // byte 1: the signature's high byte, read as flags
constexpr size_t Updates = 2;     // bytes 2-3: update counter (the version word)
constexpr size_t RootPage = 4;    // bytes 4-7: offset of the root page
constexpr size_t FreeList = 8;    // bytes 8-11: offset of the first free page
constexpr size_t ItemSize = 12;   // bytes 12-13: size of one key item
constexpr size_t KeyLength = 14;  // bytes 14-15: key length
constexpr size_t Key = 22;        // bytes 22-277: key expression, up to the first NUL
constexpr size_t KeyBytes = 256;
constexpr size_t Unique = 278;  // byte 278: 1 for a unique index
}  // namespace ntx

// The NDX header as read, its first 512 bytes.
namespace ndx {
constexpr size_t RootPage = 0;      // bytes 0-3: number of the root page
constexpr size_t Pages = 4;         // bytes 4-7: number of pages in the file
constexpr size_t KeyLength = 12;    // bytes 12-13: key length
constexpr size_t KeysPerPage = 14;  // bytes 14-15: most keys a page holds
constexpr size_t KeyType = 16;      // bytes 16-17: 1 for a numeric key, else character
constexpr size_t Unique = 23;       // byte 23: 1 for a unique index
constexpr size_t Key = 24;          // bytes 24-511: key expression, up to the first NUL
constexpr size_t KeyBytes = 488;
}  // namespace ndx

IndexHeaderInfo ParseNtx(std::span<const uint8_t> b) {
  using platform::MessageNumber;
  IndexHeaderInfo info;
  info.complete = true;
  info.key = platform::TrimRight(CutAtNul(b.subspan(ntx::Key, ntx::KeyBytes)));
  info.display = "Key Length =" + MessageNumber(Signed16(b, ntx::KeyLength)) +
                 ",Updates =" + MessageNumber(Signed16(b, ntx::Updates)) +
                 ",Item Size =" + MessageNumber(Signed16(b, ntx::ItemSize)) +
                 ",Root Page:" + MessageNumber(Signed32(b, ntx::RootPage)) +
                 ",Free List:" + MessageNumber(Signed32(b, ntx::FreeList)) + "," +
                 UniqueLine(b[ntx::Unique]) + "Key: " + info.key + NtxFlagWord(b[ntx::Flags]);
  return info;
}

IndexHeaderInfo ParseNdx(std::span<const uint8_t> b) {
  using platform::MessageNumber;
  IndexHeaderInfo info;
  info.complete = true;
  info.key = platform::TrimRight(CutAtNul(b.subspan(ndx::Key, ndx::KeyBytes)));
  info.display = "Key Length:" + MessageNumber(Signed16(b, ndx::KeyLength)) +
                 ",# Pages:" + MessageNumber(Signed32(b, ndx::Pages)) +
                 ",Root Page:" + MessageNumber(Signed32(b, ndx::RootPage)) +
                 ",Max Keys/Page:" + MessageNumber(Signed16(b, ndx::KeysPerPage)) + "," +
                 UniqueLine(b[ndx::Unique]) +
                 (Signed16(b, ndx::KeyType) == 1 ? "Numeric," : "Character,") + "Key: " + info.key;
  return info;
}

// The compact header of an IDX file or of a CDX tag: 512 bytes of values, then the key
// expression pool.
namespace compact {
constexpr size_t RootNode = 0;     // bytes 0-3: offset of the root node
constexpr size_t FreeList = 4;     // bytes 4-7: offset of the free node list, -1 for none
constexpr size_t KeyLength = 12;   // bytes 12-13: key length
constexpr size_t Options = 14;     // byte 14: option bits, see OptionWords
constexpr size_t Order = 502;      // bytes 502-503: 0 ascending, else descending
constexpr size_t ForLength = 506;  // bytes 506-507: length of the FOR expression
constexpr size_t Key = 512;        // bytes 512-731: IDX key expression, up to the first NUL
constexpr size_t KeyBytes = 220;
}  // namespace compact

// The lines every compact header shows, each ended by a comma.
std::string CompactLines(std::span<const uint8_t> b) {
  using platform::MessageNumber;
  int32_t freeList = Signed32(b, compact::FreeList);
  uint8_t options = b[compact::Options];
  std::string text = "Root Page:" + MessageNumber(Signed32(b, compact::RootNode)) + ",";
  text += freeList == -1 ? "No Free Page," : "Free Page:" + MessageNumber(freeList) + ",";
  text += "Key Length:" + MessageNumber(Signed16(b, compact::KeyLength)) + ",";
  text += OptionWords(options) + ",";
  text += Signed16(b, compact::Order) == 0 ? "Ascending," : "Descending,";
  if (options & 8)
    text += "For Expr Length:" + MessageNumber(Signed16(b, compact::ForLength)) + ",";
  return text;
}

IndexHeaderInfo ParseIdx(std::span<const uint8_t> b) {
  IndexHeaderInfo info;
  info.complete = true;
  info.key = CutAtNul(b.subspan(compact::Key, compact::KeyBytes));
  info.display = CompactLines(b) + "Key: " + info.key;
  return info;
}

IndexHeaderInfo ParseCdx(std::span<const uint8_t> b, int64_t fileLength, const ReadBytes& read) {
  IndexHeaderInfo info;
  info.complete = true;
  CdxTags walk = ReadCdxTags(b, fileLength, read);
  info.tags = std::move(walk.tags);
  info.directory = walk.state;
  info.display = CompactLines(b);
  for (const CdxTag& tag : info.tags) {
    info.display += "Key: " + tag.expression + ":" + OptionWords(tag.options) + ",";
    if (tag.expression.empty()) continue;
    if (!info.key.empty()) info.key += "+";
    info.key += tag.expression;
  }
  // The last line ends without its comma, so no empty line closes the list.
  info.display.pop_back();
  return info;
}

class DirectoryWalk {
 public:
  DirectoryWalk(int keyLength, int64_t fileLength, const ReadBytes& read)
      : keyLength_(keyLength), fileLength_(fileLength), read_(read) {}

  // Reads the node at the offset once; false when it lies outside the file, overlaps the
  // directory's header, was seen before, or the node budget is spent.
  bool ReadNode(int64_t offset) {
    if (offset < CompactHeaderSize || offset > fileLength_ - NodeSize) return false;
    if (!visited_.insert(offset).second) return false;
    if (static_cast<int>(visited_.size()) > MaxDirectoryNodes) return false;
    return Read(offset, node_);
  }

  bool readFailed() const { return readFailed_; }

  bool IsLeaf() const { return (ReadLe16(node_, 0) & 2) != 0; }
  int KeyCount() const { return ReadLe16(node_, 2); }
  int32_t RightSibling() const { return Signed32(node_, 8); }

  // An interior node's first entry: its key, record number and then the child pointer.
  std::optional<int64_t> FirstChild() const {
    if (KeyCount() == 0) return std::nullopt;
    return static_cast<int64_t>(Be32(node_, 12 + static_cast<size_t>(keyLength_) + 4));
  }

  // The entries of a leaf (exterior) node: bit-packed record number, duplicate count
  // and trailing count, with the keys' own bytes stacked from the node's end backwards.
  bool ReadLeaf(std::vector<CdxTag>& tags) {
    const int count = KeyCount();
    const uint32_t recordMask = ReadLe32(node_, 14);
    const uint8_t duplicateMask = node_[18], trailingMask = node_[19];
    const int recordBits = node_[20], duplicateBits = node_[21], trailingBits = node_[22];
    const int entryBytes = node_[23];
    if (count == 0) return true;
    if (entryBytes < 1 || entryBytes > 8) return false;
    if (recordBits + duplicateBits + trailingBits > entryBytes * 8) return false;
    const int entriesEnd = 24 + count * entryBytes;
    if (entriesEnd > NodeSize) return false;
    int keyStart = static_cast<int>(NodeSize);
    std::string previous;
    for (int i = 0; i < count; ++i) {
      uint64_t value = 0;
      for (int k = entryBytes - 1; k >= 0; --k) {
        value = value << 8 | node_[static_cast<size_t>(24 + i * entryBytes + k)];
      }
      const int64_t record = static_cast<int64_t>(value & recordMask);
      const int duplicate = static_cast<int>(Shifted(value, recordBits) & duplicateMask);
      const int trailing =
          static_cast<int>(Shifted(value, recordBits + duplicateBits) & trailingMask);
      if (duplicate > static_cast<int>(previous.size())) return false;
      const int stored = keyLength_ - duplicate - trailing;
      if (stored < 0 || keyStart - stored < entriesEnd) return false;
      keyStart -= stored;
      std::string key = previous.substr(0, static_cast<size_t>(duplicate));
      key.append(reinterpret_cast<const char*>(node_.data()) + keyStart,
                 static_cast<size_t>(stored));
      key.append(static_cast<size_t>(trailing), ' ');
      previous = key;
      CdxTag tag;
      tag.name = platform::TrimRight(key);
      tag.headerOffset = record;
      if (!ReadTagHeader(tag)) return false;
      tags.push_back(std::move(tag));
    }
    return true;
  }

 private:
  bool Read(int64_t offset, std::span<uint8_t> buffer) {
    if (read_(offset, buffer)) return true;
    readFailed_ = true;
    return false;
  }

  static uint64_t Shifted(uint64_t value, int bits) { return bits >= 64 ? 0 : value >> bits; }

  // A tag's compact header: options in byte 14, the key expression from offset 512 up
  // to its NUL (the FOR expression follows it in the same pool).
  bool ReadTagHeader(CdxTag& tag) {
    if (tag.headerOffset < CompactHeaderSize ||
        tag.headerOffset > fileLength_ - CompactHeaderSize) {
      return false;
    }
    std::array<uint8_t, CompactHeaderSize> header{};
    if (!Read(tag.headerOffset, header)) return false;
    tag.options = header[14];
    tag.expression = CutAtNul(std::span<const uint8_t>(header).subspan(512));
    return true;
  }

  int keyLength_;
  int64_t fileLength_;
  const ReadBytes& read_;
  std::array<uint8_t, NodeSize> node_{};
  std::set<int64_t> visited_;
  bool readFailed_ = false;
};

bool SpanRead(std::span<const uint8_t> image, int64_t fileOffset, std::span<uint8_t> buffer) {
  if (fileOffset < 0 || fileOffset > static_cast<int64_t>(image.size()) ||
      static_cast<int64_t>(buffer.size()) > static_cast<int64_t>(image.size()) - fileOffset) {
    return false;
  }
  std::copy_n(image.begin() + fileOffset, buffer.size(), buffer.begin());
  return true;
}

}  // namespace

IndexKind KindOf(std::string_view name) {
  size_t slash = name.rfind('/');
  const std::string fileName =
      platform::Upper(slash == std::string_view::npos ? name : name.substr(slash + 1));
  auto has = [&](const char* extension) { return fileName.find(extension) != std::string::npos; };
  if (has(".NTX")) return IndexKind::Ntx;
  if (has(".NDX")) return IndexKind::Ndx;
  if (has(".CDX")) return IndexKind::Cdx;
  if (has(".IDX")) return IndexKind::Idx;
  return IndexKind::None;
}

int HeaderBytes(IndexKind kind) {
  switch (kind) {
    case IndexKind::Ntx:
      return NtxHeaderBytes;
    case IndexKind::Ndx:
      return NdxHeaderBytes;
    case IndexKind::Idx:
    case IndexKind::Cdx:
      return CompactHeaderBytes;
    case IndexKind::None:
      break;
  }
  return 0;
}

std::string OptionWords(uint8_t options) {
  std::string words = " ";
  if (options & 1) words += "Unique ";
  if (options & 8) words += "For Clause ";
  if (options & 32) words += "Compact ";
  if (options & 64) words += "Compound ";
  return words;
}

CdxTags ReadCdxTags(std::span<const uint8_t> header, int64_t fileLength, const ReadBytes& read) {
  CdxTags result;
  result.state = TagDirectory::Damaged;
  if (header.size() < 16) return result;
  const int keyLength = Signed16(header, compact::KeyLength);
  if (keyLength < 1 || keyLength > MaxCompactKeyLength) return result;
  DirectoryWalk walk(keyLength, fileLength, read);
  auto damaged = [&]() {
    result.state = walk.readFailed() ? TagDirectory::ReadFailed : TagDirectory::Damaged;
    return result;
  };
  int64_t offset = Signed32(header, compact::RootNode);
  // Down the first entries of the interior nodes to the leftmost leaf ...
  for (;;) {
    if (!walk.ReadNode(offset)) return damaged();
    if (walk.IsLeaf()) break;
    std::optional<int64_t> child = walk.FirstChild();
    if (!child) return damaged();
    offset = *child;
  }
  // ... then along the leaves by their right pointers.
  for (;;) {
    if (!walk.ReadLeaf(result.tags)) return damaged();
    int32_t right = walk.RightSibling();
    if (right == -1) break;
    if (!walk.ReadNode(right) || !walk.IsLeaf()) return damaged();
  }
  result.state = TagDirectory::Whole;
  return result;
}

IndexHeaderInfo ParseIndexHeader(IndexKind kind, std::span<const uint8_t> bytes) {
  return ParseIndexHeader(kind, bytes, static_cast<int64_t>(bytes.size()),
                          [bytes](int64_t fileOffset, std::span<uint8_t> buffer) {
                            return SpanRead(bytes, fileOffset, buffer);
                          });
}

IndexHeaderInfo ParseIndexHeader(IndexKind kind, std::span<const uint8_t> bytes, int64_t fileLength,
                                 const ReadBytes& read) {
  const int amount = HeaderBytes(kind);
  if (amount == 0 || bytes.size() < static_cast<size_t>(amount)) return {};
  std::span<const uint8_t> header = bytes.first(static_cast<size_t>(amount));
  switch (kind) {
    case IndexKind::Ntx:
      return ParseNtx(header);
    case IndexKind::Ndx:
      return ParseNdx(header);
    case IndexKind::Idx:
      return ParseIdx(header);
    case IndexKind::Cdx:
      return ParseCdx(header, fileLength, read);
    case IndexKind::None:
      break;
  }
  return {};
}

IndexFileRead ReadIndexFile(const platform::Files& files, const std::string& name) {
  IndexFileRead result;
  const IndexKind kind = KindOf(name);
  if (kind == IndexKind::None) {
    result.error = IndexReadError::NoKind;
    return result;
  }
  std::optional<platform::File> file = files.Open(name, platform::OpenMode::Read);
  if (!file) {
    result.error = IndexReadError::OpenFailed;
    return result;
  }
  const int amount = HeaderBytes(kind);
  std::vector<uint8_t> bytes(static_cast<size_t>(amount));
  const int64_t got = file->ReadAt(0, bytes.data(), amount);
  // The tag directory lies past the header, so a compound index needs its length too.
  const int64_t fileLength = kind == IndexKind::Cdx ? file->Length() : amount;
  if (got != amount || fileLength < 0) {
    result.error = IndexReadError::ReadFailed;
    return result;
  }
  result.info =
      ParseIndexHeader(kind, bytes, fileLength, [&file](int64_t offset, std::span<uint8_t> buffer) {
        return file->ReadAt(offset, buffer.data(), static_cast<int64_t>(buffer.size())) ==
               static_cast<int64_t>(buffer.size());
      });
  if (result.info.directory == TagDirectory::ReadFailed) {
    result.error = IndexReadError::ReadFailed;
    result.info = {};
  } else if (result.info.directory == TagDirectory::Damaged) {
    // Tags read before the damage can be shown, but a partial key must not make the
    // index look as if it belonged to a table.
    result.error = IndexReadError::TagDirectoryDamaged;
    result.info.key.clear();
  }
  return result;
}

}  // namespace tabulon::index
