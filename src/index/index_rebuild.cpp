#include "index/index_rebuild.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "index/key_expression.h"
#include "platform/text.h"

namespace tabulon::index {

namespace {

constexpr int64_t BlockBytes = 1 << 20;
constexpr int64_t SmallPage = 512;
constexpr size_t NodeHeader = 12;        // attributes, count, left and right siblings
constexpr size_t LeafHeader = 24;        // and the packing of a compact leaf's entries
constexpr size_t LeafSpace = 512 - 24;   // a compact leaf's room for entries and keys
constexpr uint32_t NoNode = 0xFFFFFFFF;  // a sibling pointer to no node

void PutLe32(std::string& b, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}
void PutLe16(std::string& b, size_t at, uint16_t value) {
  b[at] = static_cast<char>(value & 0xFF);
  b[at + 1] = static_cast<char>(value >> 8);
}
void PutBe32(std::string& b, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}
uint32_t GetLe32(const std::string& b, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return value;
}
uint32_t GetBe32(std::string_view b, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(b[at + i]);
  return value;
}

int BitsFor(uint64_t value) {
  int bits = 1;
  while (bits < 64 && (value >> bits) != 0) ++bits;
  return bits;
}

// Pages of the new file: places handed out in order, each written once its bytes are known
// (a node's right sibling is known only when the next node of its level is placed).
class PageWriter {
 public:
  PageWriter(platform::File& file, int64_t first) : file_(file), next_(first) {}
  int64_t Place(int64_t bytes) {
    const int64_t at = next_;
    next_ += bytes;
    return at;
  }
  bool Write(int64_t at, const std::string& bytes) {
    const auto size = static_cast<int64_t>(bytes.size());
    ++pages_;
    return file_.WriteAt(at, bytes.data(), size) == size;
  }
  int64_t end() const { return next_; }
  int64_t pages() const { return pages_; }

 private:
  platform::File& file_;
  int64_t next_;
  int64_t pages_ = 0;
};

// The keys written so far of all trees, told to the progress every ProgressKeys keys and
// at the last one; the progress may stop the writing there.
class WriteProgress {
 public:
  static constexpr int64_t ProgressKeys = 4096;
  WriteProgress(const CompareProgress& progress, int64_t total)
      : progress_(progress), total_(total) {}
  // false when the progress asked to stop
  bool Written() {
    ++done_;
    if (!progress_ || (done_ % ProgressKeys != 0 && done_ != total_)) return true;
    if (!progress_(done_, total_)) stopped_ = true;
    return !stopped_;
  }
  bool stopped() const { return stopped_; }

 private:
  const CompareProgress& progress_;
  int64_t total_;
  int64_t done_ = 0;
  bool stopped_ = false;
};

// The sorted keys of one index or tag, one after the other: the sortable key, then the
// record number high byte first.
class KeySource {
 public:
  KeySource(KeySorter& sorter, const KeyMaker* maker, size_t keyLength, WriteProgress* progress)
      : sorter_(sorter), maker_(maker), keyLength_(keyLength), progress_(progress) {}
  // The key as the index stores it, and its record; false at the end, on a failed read or
  // when the progress asked to stop.
  bool Next(std::string& key, uint32_t& record) {
    std::string_view entry;
    if (!sorter_.Next(entry)) return false;
    key.assign(entry.substr(0, keyLength_));
    if (maker_) maker_->FromSortable(key);
    record = GetBe32(entry, keyLength_);
    return progress_ == nullptr || progress_->Written();
  }

 private:
  KeySorter& sorter_;
  const KeyMaker* maker_;
  size_t keyLength_;
  WriteProgress* progress_;
};

struct Item {
  std::string key;
  uint32_t record = 0;
  int64_t child = 0;  // a file offset; 0 in a leaf
};

// An NTX tree, keys in every page: a leaf when they fit one, else children of even size
// with one key between each two. Built from the keys in order, so the count must be known.
class NtxBuilder {
 public:
  NtxBuilder(const KeyLayout& layout, KeySource& keys, PageWriter& writer)
      : layout_(layout), keys_(keys), writer_(writer) {}

  // The root's file offset, or -1 on a failed write or read.
  int64_t Build(size_t n) {
    const size_t capacity = static_cast<size_t>(layout_.keysPerPage);
    std::vector<Item> items;
    if (n <= capacity) {
      for (size_t i = 0; i < n; ++i)
        if (!Take(items)) return -1;
      items.emplace_back();
      return Page(items);
    }
    size_t c = std::min(capacity + 1, (n + 1 + capacity) / (capacity + 1));
    c = std::max<size_t>(c, 2);
    const size_t inChildren = n - (c - 1);
    for (size_t k = 0; k < c; ++k) {
      const size_t size = inChildren / c + (k < inChildren % c ? 1 : 0);
      const int64_t child = Build(size);
      if (child < 0) return -1;
      if (k + 1 < c) {
        if (!Take(items)) return -1;
      } else {
        items.emplace_back();
      }
      items.back().child = child;
    }
    return Page(items);
  }

 private:
  bool Take(std::vector<Item>& items) {
    items.emplace_back();
    return keys_.Next(items.back().key, items.back().record);
  }

  // count, the item offsets, the items (child, record, key); the item after the last key
  // only points.
  int64_t Page(const std::vector<Item>& items) {
    const size_t itemSize = static_cast<size_t>(layout_.keyRecordLength);
    const size_t slots = static_cast<size_t>(layout_.keysPerPage) + 1;
    std::string page(1024, '\0');
    const size_t count = items.size() - 1;
    PutLe16(page, 0, static_cast<uint16_t>(count));
    for (size_t i = 0; i < slots; ++i) {
      const size_t at = 2 + 2 * slots + i * itemSize;
      PutLe16(page, 2 + 2 * i, static_cast<uint16_t>(at));
      if (i >= items.size()) continue;
      PutLe32(page, at, static_cast<uint32_t>(items[i].child));
      if (i < count) {
        PutLe32(page, at + 4, items[i].record);
        page.replace(at + 8, static_cast<size_t>(layout_.keyLength), items[i].key);
      }
    }
    const int64_t at = writer_.Place(1024);
    return writer_.Write(at, page) ? at : -1;
  }

  const KeyLayout& layout_;
  KeySource& keys_;
  PageWriter& writer_;
};

// A tree with every key in its leaves (NDX, and the plain and compact nodes of IDX and
// CDX), built bottom-up from the keys in order: each level fills one page at a time and
// hands its last key and place to the level above. Memory is one page per level.
class LeafTreeBuilder {
 public:
  LeafTreeBuilder(const KeyLayout& layout, uint32_t largestRecord, PageWriter& writer)
      : layout_(layout), keyLength_(static_cast<size_t>(layout.keyLength)), writer_(writer) {
    countBits_ = BitsFor(keyLength_);
    entryBytes_ = (BitsFor(std::max<uint32_t>(largestRecord, 1)) + 2 * countBits_ + 7) / 8;
    recordBits_ = entryBytes_ * 8 - 2 * countBits_;
  }

  bool Add(std::string_view key, uint32_t record) {
    return Push(0, Item{std::string(key), record, 0});
  }

  // The root's file offset, or -1 on a failed write.
  int64_t Finish() {
    if (levels_.empty()) levels_.emplace_back();
    for (size_t l = 0; l + 1 < levels_.size(); ++l) {
      if (!levels_[l].items.empty() && !Complete(l)) return -1;
    }
    const size_t top = levels_.size() - 1;
    const int64_t root = writer_.Place(SmallPage);
    std::string page = Serialize(top, true);
    for (Level& level : levels_) {
      if (level.heldAt >= 0 && !writer_.Write(level.heldAt, level.held)) return -1;
    }
    return writer_.Write(root, page) ? root : -1;
  }

 private:
  struct Level {
    std::vector<Item> items;
    size_t leafBytes = 0;  // compact leaves: the room the entries and keys take
    std::string held;      // the level's last page, written once its right sibling is known
    int64_t heldAt = -1;
  };

  bool Leaf(size_t level) const { return level == 0; }
  bool Compact() const { return layout_.tree == TreeLayout::CompactIdx; }

  size_t Trailing(std::string_view key) const {
    size_t n = 0;
    while (n < key.size() && key[key.size() - 1 - n] == layout_.trailByte) ++n;
    return n;
  }
  // The bytes a compact leaf keeps of a key after the one before it.
  size_t Stored(std::string_view key, const std::string* previous, size_t& duplicate,
                size_t& trailing) const {
    trailing = Trailing(key);
    duplicate = 0;
    if (previous) {
      const size_t most = keyLength_ - trailing;
      while (duplicate < most && (*previous)[duplicate] == key[duplicate]) ++duplicate;
    }
    return keyLength_ - duplicate - trailing;
  }

  bool Fits(size_t level, const Item& item) const {
    const size_t count = levels_[level].items.size();
    if (count == 0) return true;
    switch (layout_.tree) {
      case TreeLayout::Ndx:
        return count < static_cast<size_t>(layout_.keysPerPage) + (Leaf(level) ? 0 : 1);
      case TreeLayout::PlainIdx:
        return count < (SmallPage - NodeHeader) / (keyLength_ + 4);
      case TreeLayout::CompactIdx: {
        if (!Leaf(level)) return count < (SmallPage - NodeHeader) / (keyLength_ + 8);
        size_t duplicate = 0, trailing = 0;
        const size_t stored =
            Stored(item.key, &levels_[level].items.back().key, duplicate, trailing);
        return levels_[level].leafBytes + entryBytes_ + stored <= LeafSpace;
      }
      case TreeLayout::Ntx:
        break;
    }
    return false;
  }

  bool Push(size_t level, Item item) {
    if (levels_.size() <= level) levels_.resize(level + 1);
    if (!Fits(level, item) && !Complete(level)) return false;
    Level& at = levels_[level];
    if (Compact() && Leaf(level)) {
      size_t duplicate = 0, trailing = 0;
      at.leafBytes +=
          entryBytes_ +
          Stored(item.key, at.items.empty() ? nullptr : &at.items.back().key, duplicate, trailing);
    }
    at.items.push_back(std::move(item));
    return true;
  }

  // The level's page is full: placed, the page before it written with its right sibling,
  // and its last key handed up.
  bool Complete(size_t level) {
    const int64_t at = writer_.Place(SmallPage);
    std::string page = Serialize(level, false);
    Level& l = levels_[level];
    if (l.heldAt >= 0) {
      if (layout_.tree != TreeLayout::Ndx) PutLe32(l.held, 8, static_cast<uint32_t>(at));
      if (!writer_.Write(l.heldAt, l.held)) return false;
    }
    l.held = std::move(page);
    l.heldAt = at;
    Item up{l.items.back().key, l.items.back().record, at};
    l.items.clear();
    l.leafBytes = 0;
    return Push(level + 1, std::move(up));
  }

  std::string Serialize(size_t level, bool root) {
    const Level& l = levels_[level];
    const std::vector<Item>& items = l.items;
    std::string page(SmallPage, '\0');
    if (layout_.tree == TreeLayout::Ndx) {
      const size_t size = static_cast<size_t>(layout_.keyRecordLength);
      PutLe32(page, 0,
              static_cast<uint32_t>(items.size() - (Leaf(level) || items.empty() ? 0 : 1)));
      for (size_t i = 0; i < items.size(); ++i) {
        const size_t at = 4 + i * size;
        if (Leaf(level)) {
          PutLe32(page, at + 4, items[i].record);
        } else {
          PutLe32(page, at, static_cast<uint32_t>(items[i].child / SmallPage));
          if (i + 1 == items.size()) continue;  // the last child stands without a key
        }
        page.replace(at + 8, keyLength_, items[i].key);
      }
      return page;
    }
    PutLe16(page, 0, static_cast<uint16_t>((Leaf(level) ? 2 : 0) | (root ? 1 : 0)));
    PutLe16(page, 2, static_cast<uint16_t>(items.size()));
    PutLe32(page, 4, l.heldAt >= 0 ? static_cast<uint32_t>(l.heldAt) : NoNode);
    PutLe32(page, 8, NoNode);
    if (!Compact() || !Leaf(level)) {
      const size_t size = keyLength_ + (Compact() ? 8 : 4);
      for (size_t i = 0; i < items.size(); ++i) {
        const size_t at = NodeHeader + i * size;
        page.replace(at, keyLength_, items[i].key);
        if (Compact()) {
          PutBe32(page, at + keyLength_, items[i].record);
          PutBe32(page, at + keyLength_ + 4, static_cast<uint32_t>(items[i].child));
        } else {
          PutBe32(page, at + keyLength_,
                  Leaf(level) ? items[i].record : static_cast<uint32_t>(items[i].child));
        }
      }
      return page;
    }
    // entries of record number, duplicate and trailing counts packed low bits first; the
    // keys' remaining bytes stacked from the node's end backwards
    PutLe16(page, 12, static_cast<uint16_t>(LeafSpace - l.leafBytes));
    PutLe32(page, 14, recordBits_ >= 32 ? 0xFFFFFFFF : (uint32_t{1} << recordBits_) - 1);
    page[18] = static_cast<char>((1 << countBits_) - 1);
    page[19] = static_cast<char>((1 << countBits_) - 1);
    page[20] = static_cast<char>(recordBits_);
    page[21] = static_cast<char>(countBits_);
    page[22] = static_cast<char>(countBits_);
    page[23] = static_cast<char>(entryBytes_);
    size_t keyStart = SmallPage;
    for (size_t i = 0; i < items.size(); ++i) {
      size_t duplicate = 0, trailing = 0;
      const size_t stored =
          Stored(items[i].key, i == 0 ? nullptr : &items[i - 1].key, duplicate, trailing);
      const uint64_t value = uint64_t{items[i].record} | uint64_t{duplicate} << recordBits_ |
                             uint64_t{trailing} << (recordBits_ + countBits_);
      for (int k = 0; k < entryBytes_; ++k)
        page[LeafHeader + i * static_cast<size_t>(entryBytes_) + static_cast<size_t>(k)] =
            static_cast<char>((value >> (8 * k)) & 0xFF);
      keyStart -= stored;
      page.replace(keyStart, stored, items[i].key.substr(duplicate, stored));
    }
    return page;
  }

  const KeyLayout& layout_;
  size_t keyLength_;
  PageWriter& writer_;
  int countBits_ = 0;
  int entryBytes_ = 0;
  int recordBits_ = 0;
  std::vector<Level> levels_;
};

RebuildResult Refuse(std::string message) {
  RebuildResult result;
  result.outcome = RebuildResult::Outcome::Refused;
  result.message = std::move(message);
  return result;
}

// One tree to write: an index's only one or a tag of a compound index.
struct TreePlan {
  KeyLayout layout;
  KeyMaker maker;
  KeySorter sorter;
};

// Builds the tree of the plan's sorted keys; its root's file offset, or -1.
int64_t BuildTree(TreePlan& plan, uint32_t largestRecord, PageWriter& writer,
                  WriteProgress& progress) {
  KeySource keys(plan.sorter, &plan.maker, static_cast<size_t>(plan.layout.keyLength), &progress);
  if (plan.layout.tree == TreeLayout::Ntx)
    return NtxBuilder(plan.layout, keys, writer).Build(static_cast<size_t>(plan.sorter.count()));
  LeafTreeBuilder builder(plan.layout, largestRecord, writer);
  std::string key;
  uint32_t record = 0;
  for (int64_t i = 0; i < plan.sorter.count(); ++i) {
    if (!keys.Next(key, record) || !builder.Add(key, record)) return -1;
  }
  return builder.Finish();
}

// A compact header (IDX or a CDX tag, 1,024 bytes; plain IDX 512) with its new root. A
// free list is dropped: the new file has no free nodes.
std::string CompactHeader(const KeyLayout& layout, int64_t root, int64_t fileEnd) {
  const size_t size = layout.tree == TreeLayout::PlainIdx ? 512 : 1024;
  std::string header(layout.header.begin(), layout.header.end());
  header.resize(size, '\0');
  PutLe32(header, 0, static_cast<uint32_t>(root));
  const uint32_t free = GetLe32(header, 4);
  if (free != 0 && free != NoNode) PutLe32(header, 4, NoNode);
  // bytes 8-11: where the file ends, in a header that keeps it
  if (GetLe32(header, 8) != 0) PutLe32(header, 8, static_cast<uint32_t>(fileEnd));
  return header;
}

}  // namespace

std::string BackupPath(const std::string& indexPath) {
  const size_t dot = indexPath.rfind('.');
  const bool lower = dot != std::string::npos && dot + 1 < indexPath.size() &&
                     indexPath[dot + 1] >= 'a' && indexPath[dot + 1] <= 'z';
  return indexPath + (lower ? ".bak" : ".BAK");
}

RebuildResult RebuildIndex(const platform::Files& files, const std::string& indexPath,
                           dbf::Table& table, const std::vector<std::string>& longNames, bool apply,
                           const CompareProgress& progress, const RebuildOptions& options) {
  const IndexKind kind = KindOf(indexPath);
  if (kind == IndexKind::None) return Refuse("its name gives no kind of index");
  int error = 0;
  std::optional<IndexFile> index = IndexFile::Open(files, indexPath, &error);
  if (!index) return Refuse("it cannot be opened: " + std::string(std::strerror(error)));
  const IndexLayouts layouts = index->Layouts(kind);
  if (layouts.error != LayoutError::None)
    return Refuse("its header cannot be used: " +
                  (layouts.reason.empty() ? std::string("it cannot be read") : layouts.reason));
  if (layouts.layouts.empty()) return Refuse("it has no tags");
  if (kind != IndexKind::Cdx && layouts.layouts.size() != 1)
    return Refuse("its header cannot be used");
  std::string directoryHeader;
  if (kind == IndexKind::Cdx) {
    directoryHeader.resize(1024);
    if (!index->reader()(0, std::span(reinterpret_cast<uint8_t*>(directoryHeader.data()), 1024)))
      return Refuse("its header cannot be read");
  }
  const KeyFieldNames names{table, longNames};
  std::vector<TreePlan> plans;
  const size_t memory = std::max<size_t>(1, options.sortMemoryBytes / layouts.layouts.size());
  for (const KeyLayout& layout : layouts.layouts) {
    std::string reason;
    std::optional<KeyMaker> maker = KeyMaker::For(layout, names, reason);
    if (!maker)
      return Refuse(layout.tagName.empty() ? reason : "tag " + layout.tagName + ": " + reason);
    TreePlan plan{layout, std::move(*maker),
                  KeySorter(files, indexPath, static_cast<size_t>(layout.keyLength) + 4, memory)};
    plan.layout.trailByte = plan.maker.trailByte();
    plans.push_back(std::move(plan));
  }
  const std::string backup = BackupPath(indexPath);
  if (files.Exists(backup) || files.IsDirectory(backup))
    return Refuse(backup + " is there already and is never overwritten");
  const std::optional<platform::FileTimes> before = files.Times(indexPath);

  auto failed = [](std::string message) {
    RebuildResult result;
    result.outcome = RebuildResult::Outcome::Failed;
    result.message = std::move(message);
    return result;
  };
  // Every record's key, of each tree; sorted with ties in record order, so that a unique
  // index keeps the first record of each value.
  const int64_t headerLength = table.header.headerLength();
  const int64_t recordLength = table.header.recordLength();
  const int64_t fileLength = table.handle.Length();
  const int64_t inFile = fileLength < headerLength ? 0 : (fileLength - headerLength) / recordLength;
  const int64_t records =
      std::min<int64_t>({table.header.recordCount(), inFile, int64_t{0xFFFFFFFF}});
  const int64_t perBlock = std::max<int64_t>(1, BlockBytes / recordLength);
  std::string block, key;
  for (int64_t first = 1; first <= records; first += perBlock) {
    const int64_t inBlock = std::min(perBlock, records - first + 1);
    block.resize(static_cast<size_t>(inBlock * recordLength));
    if (table.handle.ReadAt(headerLength + (first - 1) * recordLength, block.data(),
                            static_cast<int64_t>(block.size())) !=
        static_cast<int64_t>(block.size()))
      return failed("the table could not be read at record " + std::to_string(first));
    for (int64_t k = 0; k < inBlock; ++k) {
      const std::string_view record = std::string_view(block).substr(
          static_cast<size_t>(k * recordLength), static_cast<size_t>(recordLength));
      const auto number = static_cast<uint32_t>(first + k);
      for (TreePlan& plan : plans) {
        plan.maker.Make(record, key);
        plan.maker.ToSortable(key);
        for (int shift = 24; shift >= 0; shift -= 8) key += static_cast<char>(number >> shift);
        if (!plan.sorter.Add(key)) return failed(plan.sorter.error());
      }
    }
    if (progress && !progress(first + inBlock - 1, records)) {
      RebuildResult stopped;
      stopped.outcome = RebuildResult::Outcome::Stopped;
      return stopped;
    }
  }
  RebuildResult result;
  for (TreePlan& plan : plans) {
    if (!plan.sorter.Finish(plan.layout.unique ? static_cast<size_t>(plan.layout.keyLength) : 0))
      return failed(plan.sorter.error());
    result.keys += plan.sorter.count();
  }
  result.backupPath = backup;
  const std::string tags = kind == IndexKind::Cdx ? " in " + std::to_string(plans.size()) +
                                                        (plans.size() == 1 ? " tag" : " tags")
                                                  : "";
  if (!apply) {
    result.outcome = RebuildResult::Outcome::Planned;
    result.message = "would write " + std::to_string(result.keys) + " keys" + tags +
                     ", keeping the old file as " + backup;
    return result;
  }
  std::optional<platform::File> out = files.CreateBeside(indexPath, 0644, &error);
  if (!out)
    return failed("a new file beside it cannot be made: " + std::string(std::strerror(error)));
  // The new file stays open, and so locked, until it is in place: a run that clears the
  // hidden temporaries killed runs left meanwhile leaves it alone.
  const std::string temporary = out->path();
  WriteProgress told(progress, result.keys);
  auto fail = [&](std::string message) {
    out->Close();
    files.Remove(temporary);
    if (told.stopped()) {
      RebuildResult stopped;
      stopped.outcome = RebuildResult::Outcome::Stopped;
      return stopped;
    }
    return failed(std::move(message));
  };
  const auto largestRecord = static_cast<uint32_t>(records);
  bool written = true;
  int64_t pages = 0;
  if (kind == IndexKind::Ntx || kind == IndexKind::Ndx) {
    const int64_t pageSize = kind == IndexKind::Ntx ? 1024 : 512;
    PageWriter writer(*out, pageSize);
    const int64_t root = BuildTree(plans[0], largestRecord, writer, told);
    if (root < 0)
      return fail(plans[0].sorter.error().empty() ? "the new file could not be written"
                                                  : plans[0].sorter.error());
    std::string header(plans[0].layout.header.begin(), plans[0].layout.header.end());
    header.resize(static_cast<size_t>(pageSize), '\0');
    if (kind == IndexKind::Ntx) {
      PutLe32(header, 4, static_cast<uint32_t>(root));  // root page
      PutLe32(header, 8, 0);                            // no free page
    } else {
      PutLe32(header, 0, static_cast<uint32_t>(root / 512));          // root block
      PutLe32(header, 4, static_cast<uint32_t>(writer.end() / 512));  // blocks in the file
    }
    written = writer.Write(0, header);
    pages = writer.pages();
  } else if (kind == IndexKind::Idx) {
    const int64_t headerSize = plans[0].layout.tree == TreeLayout::PlainIdx ? 512 : 1024;
    PageWriter writer(*out, headerSize);
    const int64_t root = BuildTree(plans[0], largestRecord, writer, told);
    if (root < 0)
      return fail(plans[0].sorter.error().empty() ? "the new file could not be written"
                                                  : plans[0].sorter.error());
    written = writer.Write(0, CompactHeader(plans[0].layout, root, writer.end()));
    pages = writer.pages();
  } else {
    // Each tag's header and tree, in the order of the old file's tag headers (the order
    // of the tags' making), then the tag directory: a compact index of the tag names, each
    // pointing at its tag's header, below the file's own header.
    PageWriter writer(*out, 1024);
    KeyLayout directory;
    directory.tree = TreeLayout::CompactIdx;
    directory.keyLength = static_cast<int>(static_cast<uint8_t>(directoryHeader[12]) |
                                           static_cast<uint8_t>(directoryHeader[13]) << 8);
    directory.trailByte = ' ';
    directory.header.assign(directoryHeader.begin(), directoryHeader.end());
    std::vector<std::pair<std::string, uint32_t>> tagHeaders;
    // the tags' headers and roots, the headers written last, when the file's end is known
    std::vector<int64_t> headers, roots;
    std::stable_sort(plans.begin(), plans.end(), [](const TreePlan& a, const TreePlan& b) {
      return a.layout.headerOffset < b.layout.headerOffset;
    });
    for (TreePlan& plan : plans) {
      const int64_t at = writer.Place(1024);
      const int64_t root = BuildTree(plan, largestRecord, writer, told);
      if (root < 0)
        return fail(plan.sorter.error().empty() ? "the new file could not be written"
                                                : plan.sorter.error());
      headers.push_back(at);
      roots.push_back(root);
      std::string name = plan.layout.tagName.substr(
          0, std::min(plan.layout.tagName.size(), static_cast<size_t>(directory.keyLength)));
      name.resize(static_cast<size_t>(directory.keyLength), ' ');
      tagHeaders.emplace_back(name, static_cast<uint32_t>(at));
    }
    std::sort(tagHeaders.begin(), tagHeaders.end());  // the directory is in name order
    LeafTreeBuilder builder(directory, static_cast<uint32_t>(writer.end()), writer);
    for (const auto& [name, at] : tagHeaders) written = written && builder.Add(name, at);
    const int64_t root = written ? builder.Finish() : -1;
    if (root < 0) return fail("the new file could not be written");
    written = writer.Write(0, CompactHeader(directory, root, writer.end()));
    for (size_t t = 0; t < plans.size() && written; ++t)
      written = writer.Write(headers[t], CompactHeader(plans[t].layout, roots[t], writer.end()));
    pages = writer.pages();
  }
  if (!written) return fail("the new file could not be written");
  result.pages = pages;
  // Another program may have written the index meanwhile: its work is not replaced.
  if (files.Times(indexPath).has_value() != before.has_value() ||
      (before && files.Times(indexPath)->modified != before->modified))
    return fail("the index was changed by another program meanwhile");
  if (int e = files.RenameNoReplace(indexPath, backup); e != 0)
    return fail("the old index cannot be kept as " + backup + ": " + std::strerror(e));
  if (int e = files.Rename(temporary, indexPath); e != 0) {
    files.Rename(backup, indexPath);
    return fail("the new index cannot be put in place: " + std::string(std::strerror(e)));
  }
  out->Close();
  result.outcome = RebuildResult::Outcome::Written;
  result.message = "wrote " + std::to_string(result.keys) + " keys" + tags + " in " +
                   std::to_string(result.pages) + " pages; the old file is " + backup;
  return result;
}

}  // namespace tabulon::index
