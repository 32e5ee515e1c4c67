/*
 * Turns the header of an index file into key layouts and then walks the tree a layout describes,
 * handing every key and its record number to a sink in index order. ReadKeyLayouts picks a reader
 * by kind, and that reader checks the sizes the page decoders later rely on, so a layout should
 * come from there before it is given to WalkKeys. The walk keeps its own stack of decoded pages,
 * and each page is bounds-checked, read and decoded whole before its first key is delivered. All
 * file access goes through a ReadBytes function, which IndexFile::Open builds over an opened file.
 */
#include "index/index_keys.h"

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace tabulon::index {

namespace {

using platform::ReadLe16;
using platform::ReadLe32;

constexpr int64_t NtxPageSize = 1024;
// The page size of every tree but the NTX one, and the length of the NDX and plain IDX headers.
constexpr int64_t SmallPageSize = 512;
// A compact header is twice the size of a node, because its expression pool starts where a plain
// header ends.
constexpr int64_t CompactHeaderSize = 1024;
// A tree this deep would hold more keys than any file can; past it the pointers are taken
// for damage rather than followed.
constexpr int MaxDepth = 40;

// Reads four bytes high byte first, the order in which IDX and CDX nodes store numbers beside
// whole keys. The caller makes sure that at + 3 is inside the span. Each byte is widened before
// the shift, since a byte of 0x80 or more shifted by 24 as an int would reach the sign bit.
uint32_t Be32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | static_cast<uint32_t>(b[at + 3]);
}

// A field with no NUL is taken whole, so a text that fills its field to the last byte is not read
// beyond it.
std::string CutAtNul(std::span<const uint8_t> field) {
  auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return std::string(field.begin(), end);
}

std::string Number(int64_t n) {
  return std::to_string(n);
}

int64_t PageSizeOf(TreeLayout tree) {
  return tree == TreeLayout::Ntx ? NtxPageSize : SmallPageSize;
}

// The NTX header: the first 1,024 bytes, the size of every page.
namespace ntx {
constexpr size_t Flags = 1;  // bit 0: a conditional index
constexpr size_t Root = 4;
constexpr size_t ItemSize = 12;
constexpr size_t KeyLength = 14;
constexpr size_t MaxItems = 18;
constexpr size_t Key = 22;  // 256 bytes
constexpr size_t Unique = 278;
constexpr size_t Descending = 280;
constexpr size_t For = 282;  // 256 bytes
constexpr size_t TextBytes = 256;
}  // namespace ntx

namespace ndx {
constexpr size_t Root = 0;  // a block number
constexpr size_t KeyLength = 12;
constexpr size_t KeysPerBlock = 14;
constexpr size_t KeyType = 16;
constexpr size_t KeyRecordLength = 18;
constexpr size_t Unique = 23;
constexpr size_t Key = 24;  // 488 bytes
constexpr size_t KeyBytes = 488;
constexpr int MaxKeyLength = 100;
}  // namespace ndx

namespace idx {
constexpr size_t Root = 0;
constexpr size_t KeyLength = 12;
constexpr size_t Options = 14;
constexpr size_t PlainKey = 16;  // 220 bytes, then the FOR expression's 220
constexpr size_t PlainFor = 236;
constexpr size_t PlainTextBytes = 220;
constexpr size_t Order = 502;  // compact: 0 ascending
constexpr size_t Pool = 512;   // compact: key expression, NUL, FOR expression, NUL
constexpr int MaxPlainKeyLength = 100;
constexpr int MaxCompactKeyLength = 240;
constexpr uint8_t UniqueBit = 1;
constexpr uint8_t ForBit = 8;
constexpr uint8_t CompactBit = 32;
}  // namespace idx

// The result carries no layouts, so one bad value gives up the whole file, other tags included.
// The offset names the header field at fault; it stays 0 where no single field is to blame.
IndexLayouts Damaged(std::string reason, int64_t fileOffset = 0) {
  IndexLayouts result;
  result.error = LayoutError::Damaged;
  result.reason = std::move(reason);
  result.fileOffset = fileOffset;
  return result;
}

// Gives false both for a range outside the file and for a read that fails, and callers report
// either as ReadFailed. The buffer is resized and zeroed first, so spans taken over an earlier
// header in the same vector must not be used afterwards.
bool ReadHeader(const ReadBytes& read, int64_t fileOffset, int64_t fileLength, size_t bytes,
                std::vector<uint8_t>& header) {
  header.assign(bytes, 0);
  // Subtracting from the length, rather than adding to the offset, keeps a huge offset from
  // overflowing. A file shorter than the header makes the right side negative, which refuses
  // offset 0 as well.
  if (fileOffset < 0 || fileOffset > fileLength - static_cast<int64_t>(bytes)) return false;
  return read(fileOffset, header);
}

// Reads the one layout of an NTX file and checks that key length, item size and items per page
// agree. With a key length of 10 the item size must be 18, each item costs 20 bytes with its
// offset, and at most 50 keys fit: 2 + 51 * 20 = 1022, while 51 keys would need 1042.
IndexLayouts NtxLayout(int64_t fileLength, const ReadBytes& read) {
  KeyLayout layout;
  layout.kind = IndexKind::Ntx;
  layout.tree = TreeLayout::Ntx;
  if (fileLength < NtxPageSize) return Damaged("the file is shorter than its 1024-byte header");
  if (!ReadHeader(read, 0, fileLength, NtxPageSize, layout.header)) {
    IndexLayouts result;
    result.error = LayoutError::ReadFailed;
    return result;
  }
  // The span looks into layout.header, so it is good only until the layout is moved into the
  // result.
  const std::span<const uint8_t> b = layout.header;
  layout.root = ReadLe32(b, ntx::Root);
  layout.keyLength = ReadLe16(b, ntx::KeyLength);
  layout.keyRecordLength = ReadLe16(b, ntx::ItemSize);
  layout.keysPerPage = ReadLe16(b, ntx::MaxItems);
  layout.unique = b[ntx::Unique] == 1;
  layout.descending = b[ntx::Descending] == 1;
  layout.expression = platform::TrimRight(CutAtNul(b.subspan(ntx::Key, ntx::TextBytes)));
  layout.forExpression = platform::TrimRight(CutAtNul(b.subspan(ntx::For, ntx::TextBytes)));
  // The flag says the index has a condition although its text is empty; the placeholder keeps the
  // index from looking unconditional.
  if (layout.forExpression.empty() && (b[ntx::Flags] & 1)) layout.forExpression = "(not stored)";
  if (layout.keyLength < 1 || layout.keyLength > static_cast<int>(ntx::TextBytes))
    return Damaged("key length " + Number(layout.keyLength) + " is not 1 to 256", ntx::KeyLength);
  // DecodeNtx reads a 4-byte child, a 4-byte record number and then the key, so the item size has
  // to be exactly 8 more than the key length.
  if (layout.keyRecordLength != layout.keyLength + 8)
    return Damaged("item size " + Number(layout.keyRecordLength) + " is not the key length + 8",
                   ntx::ItemSize);
  // every item takes its 2-byte offset and its bytes, and a page holds one item more
  // than its keys: the pointer to the keys above them
  if (layout.keysPerPage < 1 ||
      2 + static_cast<int64_t>(layout.keysPerPage + 1) * (2 + layout.keyRecordLength) > NtxPageSize)
    return Damaged(Number(layout.keysPerPage) + " items do not fit a 1024-byte page",
                   ntx::MaxItems);
  IndexLayouts result;
  result.layouts.push_back(std::move(layout));
  return result;
}

// Reads the one layout of an NDX file. The limits checked here are what let DecodeNdx compare a
// block's count with keysPerPage alone before it steps through the records.
IndexLayouts NdxLayout(int64_t fileLength, const ReadBytes& read) {
  KeyLayout layout;
  layout.kind = IndexKind::Ndx;
  layout.tree = TreeLayout::Ndx;
  if (fileLength < SmallPageSize) return Damaged("the file is shorter than its 512-byte header");
  if (!ReadHeader(read, 0, fileLength, SmallPageSize, layout.header)) {
    IndexLayouts result;
    result.error = LayoutError::ReadFailed;
    return result;
  }
  const std::span<const uint8_t> b = layout.header;
  // The header stores a block number, while the walk works in file offsets: block 3 becomes 1536.
  // Widening comes before the multiplication so that a large block number cannot wrap in 32 bits.
  layout.root = static_cast<int64_t>(ReadLe32(b, ndx::Root)) * SmallPageSize;
  layout.keyLength = ReadLe16(b, ndx::KeyLength);
  layout.keysPerPage = ReadLe16(b, ndx::KeysPerBlock);
  layout.keyRecordLength = ReadLe16(b, ndx::KeyRecordLength);
  layout.numeric = ReadLe16(b, ndx::KeyType) == 1;
  layout.unique = b[ndx::Unique] == 1;
  layout.expression = platform::TrimRight(CutAtNul(b.subspan(ndx::Key, ndx::KeyBytes)));
  if (layout.keyLength < 1 || layout.keyLength > ndx::MaxKeyLength)
    return Damaged("key length " + Number(layout.keyLength) + " is not 1 to 100", ndx::KeyLength);
  if (layout.numeric && layout.keyLength != 8)
    return Damaged("a numeric key of " + Number(layout.keyLength) + " bytes, not 8",
                   ndx::KeyLength);
  // dBASE keeps each key record on a 4-byte boundary; a writer that leaves the value out
  // means the same
  if (layout.keyRecordLength == 0) layout.keyRecordLength = (layout.keyLength + 8 + 3) / 4 * 4;
  // A length filled in by the line above passes this test by construction: a 10-byte key gives (10
  // + 8 + 3) / 4 * 4 = 20, which is at least 18.
  if (layout.keyRecordLength < layout.keyLength + 8)
    return Damaged(
        "key record length " + Number(layout.keyRecordLength) + " is less than the key length + 8",
        ndx::KeyRecordLength);
  // Counts the 4-byte key count, the records, and the 4-byte pointer of the child after the last
  // key. Records of 20 bytes allow 25 keys, 4 + 500 + 4 = 508; a 26th would bring the sum to 528.
  if (layout.keysPerPage < 1 ||
      4 + static_cast<int64_t>(layout.keysPerPage) * layout.keyRecordLength + 4 > SmallPageSize)
    return Damaged(Number(layout.keysPerPage) + " keys do not fit a 512-byte block",
                   ndx::KeysPerBlock);
  IndexLayouts result;
  result.layouts.push_back(std::move(layout));
  return result;
}

// The values a compact header (of an IDX file or a CDX tag) gives; false when they are
// out of bounds, with the reason.
bool CompactValues(KeyLayout& layout, std::string& reason) {
  const std::span<const uint8_t> b = layout.header;
  layout.tree = TreeLayout::CompactIdx;
  layout.root = ReadLe32(b, idx::Root);
  layout.keyLength = ReadLe16(b, idx::KeyLength);
  const uint8_t options = b[idx::Options];
  layout.unique = (options & idx::UniqueBit) != 0;
  layout.descending = ReadLe16(b, idx::Order) != 0;
  const std::span<const uint8_t> pool = b.subspan(idx::Pool);
  layout.expression = CutAtNul(pool);
  if (options & idx::ForBit) {
    // The FOR text begins after the NUL of the key expression, so the expression's untrimmed
    // length locates it: an expression of 11 characters puts it at pool offset 12. If the pool has
    // no NUL, the length plus one would pass its end, and the minimum turns that into an empty
    // span.
    const size_t forStart = std::min(pool.size(), layout.expression.size() + 1);
    layout.forExpression = CutAtNul(pool.subspan(forStart));
    if (layout.forExpression.empty()) layout.forExpression = "(not stored)";
  }
  if (layout.keyLength < 1 || layout.keyLength > idx::MaxCompactKeyLength) {
    reason = "key length " + Number(layout.keyLength) + " is not 1 to 240";
    return false;
  }
  return true;
}

// Handles both forms of IDX. The first 512 bytes exist in either, and the options byte in them
// decides whether the longer compact header has to be read.
IndexLayouts IdxLayout(int64_t fileLength, const ReadBytes& read) {
  KeyLayout layout;
  layout.kind = IndexKind::Idx;
  if (fileLength < SmallPageSize) return Damaged("the file is shorter than its 512-byte header");
  if (!ReadHeader(read, 0, fileLength, SmallPageSize, layout.header)) {
    IndexLayouts result;
    result.error = LayoutError::ReadFailed;
    return result;
  }
  std::string reason;
  if (layout.header[idx::Options] & idx::CompactBit) {
    if (fileLength < CompactHeaderSize)
      return Damaged("the file is shorter than its 1024-byte compact header");
    // Reads again from offset 0 into the same vector, which replaces the 512 bytes. No span over
    // the header exists yet at this point; one made earlier could dangle.
    if (!ReadHeader(read, 0, fileLength, CompactHeaderSize, layout.header)) {
      IndexLayouts result;
      result.error = LayoutError::ReadFailed;
      return result;
    }
    if (!CompactValues(layout, reason)) return Damaged(reason, idx::KeyLength);
  } else {
    const std::span<const uint8_t> b = layout.header;
    layout.tree = TreeLayout::PlainIdx;
    layout.root = ReadLe32(b, idx::Root);
    layout.keyLength = ReadLe16(b, idx::KeyLength);
    layout.unique = (b[idx::Options] & idx::UniqueBit) != 0;
    layout.expression = CutAtNul(b.subspan(idx::PlainKey, idx::PlainTextBytes));
    if (b[idx::Options] & idx::ForBit) {
      layout.forExpression = CutAtNul(b.subspan(idx::PlainFor, idx::PlainTextBytes));
      if (layout.forExpression.empty()) layout.forExpression = "(not stored)";
    }
    if (layout.keyLength < 1 || layout.keyLength > idx::MaxPlainKeyLength)
      return Damaged("key length " + Number(layout.keyLength) + " is not 1 to 100", idx::KeyLength);
  }
  // Trimming waits until here because CompactValues measures the raw expression to find the FOR
  // text.
  layout.expression = platform::TrimRight(layout.expression);
  layout.forExpression = platform::TrimRight(layout.forExpression);
  IndexLayouts result;
  result.layouts.push_back(std::move(layout));
  return result;
}

// Gives one layout per tag in directory order, or none at all if the directory or any tag header
// fails. An intact directory without tags is a success with an empty list.
IndexLayouts CdxLayouts(int64_t fileLength, const ReadBytes& read) {
  if (fileLength < CompactHeaderSize)
    return Damaged("the file is shorter than its 1024-byte header");
  std::vector<uint8_t> header;
  if (!ReadHeader(read, 0, fileLength, CompactHeaderSize, header)) {
    IndexLayouts result;
    result.error = LayoutError::ReadFailed;
    return result;
  }
  // The walk of the directory needs only the start of this header; each tag's own header is read
  // in the loop below.
  CdxTags directory = ReadCdxTags(header, fileLength, read);
  if (directory.state == TagDirectory::ReadFailed) {
    IndexLayouts result;
    result.error = LayoutError::ReadFailed;
    return result;
  }
  if (directory.state == TagDirectory::Damaged)
    return Damaged("its tag directory is damaged (" +
                   Number(static_cast<int64_t>(directory.tags.size())) +
                   " tags read before the damage)");
  IndexLayouts result;
  for (const CdxTag& tag : directory.tags) {
    KeyLayout layout;
    layout.kind = IndexKind::Cdx;
    layout.tagName = tag.name;
    layout.headerOffset = tag.headerOffset;
    // The tag's offset came from the directory, so ReadHeader checks it against the file length
    // again before reading.
    if (!ReadHeader(read, tag.headerOffset, fileLength, CompactHeaderSize, layout.header)) {
      result.error = LayoutError::ReadFailed;
      // Layouts of earlier tags are dropped, so a caller never gets a partial list along with an
      // error.
      result.layouts.clear();
      return result;
    }
    std::string reason;
    if (!CompactValues(layout, reason))
      return Damaged("tag " + tag.name + ": " + reason, tag.headerOffset + idx::KeyLength);
    layout.expression = platform::TrimRight(layout.expression);
    layout.forExpression = platform::TrimRight(layout.forExpression);
    result.layouts.push_back(std::move(layout));
  }
  return result;
}

// One thing a page gives, in index order: a child to walk, or a key.
struct Step {
  int64_t child = -1;  // a file offset, or -1 for a key
  int64_t record = 0;
  size_t keyAt = 0;  // in the level's keys
};

// One page on the path from the root to the current position. The key bytes lie end to end in one
// string and each step refers to them by offset; next is the first step not yet taken, which is
// where the walk resumes after a child is done.
struct Level {
  std::vector<uint8_t> page;
  std::string keys;
  std::vector<Step> steps;
  size_t next = 0;
};

// A depth-first walk with an explicit stack instead of recursion. Marks and results gather in the
// object, so one object serves for one Run. The visited bitmap is sized from pageSize_, which
// therefore has to be declared before it.
class TreeWalk {
 public:
  TreeWalk(const KeyLayout& layout, int64_t fileLength, const ReadBytes& read, const KeySink& sink)
      : layout_(layout),
        fileLength_(fileLength),
        read_(read),
        sink_(sink),
        pageSize_(PageSizeOf(layout.tree)),
        keyLength_(static_cast<size_t>(layout.keyLength)),
        visited_(static_cast<size_t>(std::max<int64_t>(fileLength, 0) / pageSize_ / 64 + 1)) {}

  // depth counts the pages on the current path, and levels_[depth - 1] is the page being worked
  // on. Keys of pages decoded earlier have already reached the sink when damage is found further
  // on; the damaged page itself delivers none.
  WalkResult Run() {
    if (!Enter(layout_.root, 0)) return result_;
    size_t depth = 1;
    while (depth > 0) {
      Level& level = levels_[depth - 1];
      if (level.next == level.steps.size()) {
        --depth;
        continue;
      }
      // The step is copied because Enter may grow levels_ and move its elements, leaving the level
      // reference invalid. After a child is entered, the loop starts over and fetches the
      // reference anew.
      const Step step = level.steps[level.next++];
      if (step.child >= 0) {
        if (depth == MaxDepth) return Damage(step.child, "the tree is deeper than 40 pages");
        if (!Enter(step.child, depth)) return result_;
        ++depth;
        continue;
      }
      // Counted before the sink is called, so the key at which the sink stops the walk is
      // included. The view given to the sink points into the level's buffer, which is refilled
      // when another page is entered at that depth; a sink that keeps the key must copy it.
      ++result_.keys;
      if (!sink_(std::string_view(level.keys).substr(step.keyAt, keyLength_), step.record)) {
        result_.status = WalkStatus::Stopped;
        return result_;
      }
    }
    return result_;
  }

 private:
  WalkResult Damage(int64_t fileOffset, std::string reason) {
    result_.status = WalkStatus::Damaged;
    result_.fileOffset = fileOffset;
    result_.reason = std::move(reason);
    return result_;
  }

  // Reads and decodes the page at the offset into levels_[depth]; false with result_ set.
  bool Enter(int64_t offset, size_t depth) {
    // Page 0 holds the header, so a pointer below one page is refused, and a zero child pointer
    // ends here too. The last comparison also refuses a page that the end of the file cuts short.
    if (offset % pageSize_ != 0 || offset < pageSize_ || offset > fileLength_ - pageSize_) {
      Damage(offset, "a page pointer outside the file or off a page boundary");
      return false;
    }
    // Page 70, at offset 71680 in an NTX file, is bit 6 of word 1. The bounds check above keeps
    // the word index inside visited_.
    const size_t page = static_cast<size_t>(offset / pageSize_);
    uint64_t& word = visited_[page / 64];
    const uint64_t bit = uint64_t{1} << (page % 64);
    // Marks stay set after a page is left, so this also catches a page shared by two parents, not
    // just a pointer back to an ancestor. It bounds the walk to the number of pages in the file.
    if (word & bit) {
      Damage(offset, "the page is reached twice (a loop)");
      return false;
    }
    word |= bit;
    // The reference to the level is taken only after this resize, which can move the elements.
    // Levels are not removed when the walk climbs, so their buffers are reused by the next page at
    // the same depth.
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    Level& level = levels_[depth];
    level.page.resize(static_cast<size_t>(pageSize_));
    level.keys.clear();
    level.steps.clear();
    level.next = 0;
    if (!read_(offset, level.page)) {
      result_.status = WalkStatus::ReadFailed;
      result_.fileOffset = offset;
      result_.reason = "the page could not be read";
      return false;
    }
    std::string reason;
    bool sound = false;
    switch (layout_.tree) {
      case TreeLayout::Ntx:
        sound = DecodeNtx(level, reason);
        break;
      case TreeLayout::Ndx:
        sound = DecodeNdx(level, reason);
        break;
      case TreeLayout::PlainIdx:
        // Depth 0 is the page the layout's root points to, and it alone must carry the root mark.
        sound = DecodePlain(level, depth == 0, reason);
        break;
      case TreeLayout::CompactIdx:
        sound = DecodeCompact(level, depth == 0, reason);
        break;
    }
    if (!sound) Damage(offset, reason);
    return sound;
  }

  // Remembers the key by its offset in level.keys, since appending may reallocate the string and
  // would break a pointer. The caller has checked that keyLength_ bytes can be read at key.
  void AddKey(Level& level, const uint8_t* key, int64_t record) {
    level.steps.push_back({-1, record, level.keys.size()});
    level.keys.append(reinterpret_cast<const char*>(key), keyLength_);
  }

  static std::string TooMany(int64_t count, int64_t fit) {
    return Number(count) + " keys, more than the " + Number(fit) + " the page holds";
  }

  // count, then count + 1 item offsets; each item a child page offset, a record number
  // and the key. Keys stand in interior pages too, each after the child before it.
  bool DecodeNtx(Level& level, std::string& reason) {
    const std::span<const uint8_t> p = level.page;
    const int64_t count = ReadLe16(p, 0);
    // The header check made sure that keysPerPage items with their offsets fit the page, so a
    // count within it also keeps the offset table readable.
    if (count > layout_.keysPerPage) {
      reason = TooMany(count, layout_.keysPerPage);
      return false;
    }
    // The first byte after the offset table: a count of 3 has four offsets and ends at byte 10. An
    // item that starts earlier would overlap the table.
    const int64_t itemsFrom = 2 + 2 * (count + 1);
    auto item = [&](int64_t i, int64_t& at) {
      at = ReadLe16(p, static_cast<size_t>(2 + 2 * i));
      return at >= itemsFrom && at + 8 + static_cast<int64_t>(keyLength_) <= NtxPageSize;
    };
    for (int64_t i = 0; i <= count; ++i) {
      int64_t at = 0;
      if (!item(i, at)) {
        reason = "an item offset outside the page";
        return false;
      }
      // an item without a child has no keys below it: every item of a leaf, and the
      // last (keyless) item of a page whose keys are all in it
      const int64_t child = ReadLe32(p, static_cast<size_t>(at));
      // The child goes in before the item's own key, because everything below it sorts ahead of
      // that key.
      if (child != 0) level.steps.push_back({child, 0, 0});
      // The last item contributes only its child pointer; any key bytes in it are ignored.
      if (i == count) break;
      const int64_t record = ReadLe32(p, static_cast<size_t>(at + 4));
      if (record == 0) {
        reason = "a key with record number 0";
        return false;
      }
      AddKey(level, p.data() + at + 8, record);
    }
    return true;
  }

  // count, then key records of a child block number, a record number and the key. The
  // interior blocks hold count + 1 children and no keys of their own.
  bool DecodeNdx(Level& level, std::string& reason) {
    const std::span<const uint8_t> p = level.page;
    const int64_t count = ReadLe32(p, 0);
    if (count > layout_.keysPerPage) {
      reason = TooMany(count, layout_.keysPerPage);
      return false;
    }
    const int64_t size = layout_.keyRecordLength;
    // Bytes 4 to 7 are the first record's child pointer, and its being zero is what makes the
    // block a leaf. The loop then holds every other record to the same kind.
    const bool leaf = ReadLe32(p, 4) == 0;
    for (int64_t i = 0; i < count + (leaf ? 0 : 1); ++i) {
      const size_t at = static_cast<size_t>(4 + i * size);
      // the last child of an interior block has no key: its pointer alone must fit (a full
      // block's last key record would run past the block's end)
      const int64_t needs = !leaf && i == count ? 4 : 8 + static_cast<int64_t>(keyLength_);
      // With a 10-byte key and 20-byte records, a block of 25 keys has its extra child at byte
      // 504. The pointer alone ends at 508 and fits, but a whole key record would end at 522.
      if (static_cast<int64_t>(at) + needs > SmallPageSize) {
        reason = "key records past the block's end";
        return false;
      }
      const int64_t child = ReadLe32(p, at);
      if (!leaf) {
        if (child == 0) {
          reason = "an interior block with a key record that points nowhere";
          return false;
        }
        level.steps.push_back({child * SmallPageSize, 0, 0});
        continue;
      }
      if (child != 0) {
        reason = "a leaf block with a key record that points to a block";
        return false;
      }
      const int64_t record = ReadLe32(p, at + 4);
      if (record == 0) {
        reason = "a key with record number 0";
        return false;
      }
      AddKey(level, p.data() + at + 8, record);
    }
    return true;
  }

  // A node's attributes: bit 0 the root, bit 1 a leaf (Visual FoxPro also sets bit 2).
  static bool NodeKind(std::span<const uint8_t> p, bool isRoot, bool& leaf, std::string& reason) {
    const uint16_t attributes = ReadLe16(p, 0);
    leaf = (attributes & 2) != 0;
    if (attributes > 7) {
      reason = "node attributes " + Number(attributes) + " name no kind of node";
      return false;
    }
    if (((attributes & 1) != 0) != isRoot) {
      reason = isRoot ? "the root node is not marked as the root"
                      : "a node below the root is "
                        "marked as the root";
      return false;
    }
    return true;
  }

  // attributes, count, left and right siblings; then whole keys, each followed by a record
  // number (leaf) or a child node's offset, high byte first.
  bool DecodePlain(Level& level, bool isRoot, std::string& reason) {
    const std::span<const uint8_t> p = level.page;
    bool leaf = false;
    if (!NodeKind(p, isRoot, leaf, reason)) return false;
    const int64_t count = ReadLe16(p, 2);
    const int64_t size = static_cast<int64_t>(keyLength_) + 4;
    // A 10-byte key gives entries of 14 bytes, so 35 fit: 12 + 35 * 14 = 502. Passing this test
    // keeps all reads in the loop inside the node.
    if (12 + count * size > SmallPageSize) {
      reason = TooMany(count, (SmallPageSize - 12) / size);
      return false;
    }
    for (int64_t i = 0; i < count; ++i) {
      const size_t at = static_cast<size_t>(12 + i * size);
      const int64_t value = Be32(p, at + keyLength_);
      if (leaf) {
        if (value == 0) {
          reason = "a key with record number 0";
          return false;
        }
        AddKey(level, p.data() + at, value);
      } else {
        // The key of an interior entry is not delivered; keys come from the leaves alone. A bad
        // offset is not judged here, because Enter checks it when the walk gets there.
        level.steps.push_back({value, 0, 0});
      }
    }
    return true;
  }

  // Interior nodes as the plain ones with a record number before each child's offset;
  // leaves packed: fixed-size entries of record number, duplicate count and trailing
  // count from byte 24, the keys' remaining bytes stacked from the node's end backwards.
  bool DecodeCompact(Level& level, bool isRoot, std::string& reason) {
    const std::span<const uint8_t> p = level.page;
    bool leaf = false;
    if (!NodeKind(p, isRoot, leaf, reason)) return false;
    const int64_t count = ReadLe16(p, 2);
    if (!leaf) {
      // Each entry is the key, a 4-byte record number and a 4-byte child offset, hence the + 4
      // after the key when the offset is read.
      const int64_t size = static_cast<int64_t>(keyLength_) + 8;
      if (12 + count * size > SmallPageSize) {
        reason = TooMany(count, (SmallPageSize - 12) / size);
        return false;
      }
      for (int64_t i = 0; i < count; ++i)
        level.steps.push_back({Be32(p, static_cast<size_t>(12 + i * size) + keyLength_ + 4), 0, 0});
      return true;
    }
    const uint32_t recordMask = ReadLe32(p, 14);
    const uint8_t duplicateMask = p[18], trailingMask = p[19];
    const int recordBits = p[20], duplicateBits = p[21], trailingBits = p[22];
    const int entryBytes = p[23];
    // An empty leaf is accepted before its entry layout is looked at, so unset widths in it do no
    // harm.
    if (count == 0) return true;
    // An entry is gathered into 64 bits, so it can have 8 bytes at most, and the three widths
    // together must fit in it. This limit also bounds the shifts made below.
    if (entryBytes < 1 || entryBytes > 8 ||
        recordBits + duplicateBits + trailingBits > entryBytes * 8) {
      reason = "a leaf whose entry layout does not fit its entries";
      return false;
    }
    const int64_t entriesEnd = 24 + count * entryBytes;
    if (entriesEnd > SmallPageSize) {
      reason = TooMany(count, (SmallPageSize - 24) / entryBytes);
      return false;
    }
    int64_t keyStart = SmallPageSize;
    // Holds the previous key from one entry to the next, as an entry stores only what differs.
    // Entries must therefore be decoded in order from the first.
    std::string key(keyLength_, layout_.trailByte);
    for (int64_t i = 0; i < count; ++i) {
      // The entry is put together low byte first, with the record number in the lowest bits. For
      // widths 16, 4 and 4, the bytes 05 00 31 give 0x310005: record 5, duplicate count 1,
      // trailing count 3. A 10-byte key then has 10 - 1 - 3 = 6 bytes stored.
      uint64_t value = 0;
      for (int k = entryBytes - 1; k >= 0; --k)
        value = value << 8 | p[static_cast<size_t>(24 + i * entryBytes + k)];
      const int64_t record = static_cast<int64_t>(value & recordMask);
      const int64_t duplicate = static_cast<int64_t>(Shifted(value, recordBits) & duplicateMask);
      const int64_t trailing =
          static_cast<int64_t>(Shifted(value, recordBits + duplicateBits) & trailingMask);
      const int64_t stored = static_cast<int64_t>(keyLength_) - duplicate - trailing;
      // The first entry has no key before it to share bytes with, so a duplicate count there is
      // refused.
      if (stored < 0 || (i == 0 && duplicate > 0)) {
        reason = "a leaf entry whose counts exceed the key length";
        return false;
      }
      // Tested before keyStart moves, so the copy below cannot reach into the entries or ahead of
      // the node.
      if (keyStart - stored < entriesEnd) {
        reason = "leaf keys that overlap the leaf's entries";
        return false;
      }
      if (record == 0) {
        reason = "a key with record number 0";
        return false;
      }
      keyStart -= stored;
      // The first bytes stay from the previous key, the stored ones follow, and the rest is filled
      // with the trail byte. With 10-byte keys, SMITH stores 5 bytes at 507; SMYTHE after it
      // shares 2, stores YTHE at 503 and fills 4. Without the fill, the tail of a longer previous
      // key would remain.
      std::copy_n(p.data() + keyStart, stored, key.begin() + duplicate);
      std::fill(key.begin() + duplicate + stored, key.end(), layout_.trailByte);
      AddKey(level, reinterpret_cast<const uint8_t*>(key.data()), record);
    }
    return true;
  }

  // Shifting a 64-bit value by 64 is undefined in C++, and the widths can add up to that when the
  // trailing count has no bits.
  static uint64_t Shifted(uint64_t value, int bits) { return bits >= 64 ? 0 : value >> bits; }

  // The layout, the reader and the sink are held by reference and must outlive the walk.
  const KeyLayout& layout_;
  int64_t fileLength_;
  const ReadBytes& read_;
  const KeySink& sink_;
  int64_t pageSize_;
  size_t keyLength_;
  std::vector<uint64_t> visited_;  // one bit per page of the file
  std::vector<Level> levels_;
  WalkResult result_;
};

}  // namespace

// Only a CDX file can give more than one layout. A kind of None reads nothing and comes back as
// Damaged.
IndexLayouts ReadKeyLayouts(IndexKind kind, int64_t fileLength, const ReadBytes& read) {
  switch (kind) {
    case IndexKind::Ntx:
      return NtxLayout(fileLength, read);
    case IndexKind::Ndx:
      return NdxLayout(fileLength, read);
    case IndexKind::Idx:
      return IdxLayout(fileLength, read);
    case IndexKind::Cdx:
      return CdxLayouts(fileLength, read);
    case IndexKind::None:
      break;
  }
  return Damaged("the file is of no index kind");
}

std::optional<IndexFile> IndexFile::Open(const platform::Files& files, const std::string& path,
                                         int* error) {
  std::optional<platform::File> opened = files.Open(path, platform::OpenMode::Read, error);
  if (!opened) return std::nullopt;
  IndexFile index;
  index.files_ = &files;
  index.path_ = path;
  index.file_ = std::make_unique<platform::File>(std::move(*opened));
  index.length_ = index.file_->Length();
  // A negative length is an error code with its sign turned, so it is negated again for the
  // caller.
  if (index.length_ < 0) {
    if (error) *error = static_cast<int>(-index.length_);
    return std::nullopt;
  }
  // The reader captures the address of the File on the heap, not of the IndexFile, so it stays
  // right when the IndexFile is moved. It must not be called after the IndexFile that owns the
  // File is gone.
  platform::File* file = index.file_.get();
  index.read_ = [file](int64_t fileOffset, std::span<uint8_t> buffer) {
    // A short read counts as a failure, as ReadBytes promises a completely filled buffer.
    return file->ReadAt(fileOffset, buffer.data(), static_cast<int64_t>(buffer.size())) ==
           static_cast<int64_t>(buffer.size());
  };
  return index;
}

// The walker is a temporary that lives until Run returns, so the references it holds to these
// arguments stay good. The layout's key length must be at least 1 and its sizes must fit a page,
// as ReadKeyLayouts ensures.
WalkResult WalkKeys(const KeyLayout& layout, int64_t fileLength, const ReadBytes& read,
                    const KeySink& sink) {
  return TreeWalk(layout, fileLength, read, sink).Run();
}

}  // namespace tabulon::index
