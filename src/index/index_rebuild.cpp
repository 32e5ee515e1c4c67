#include "index/index_rebuild.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "index/key_expression.h"
#include "platform/text.h"

namespace tabulon::index {

namespace {

constexpr int64_t BlockBytes = 1 << 20;

void PutLe32(std::string& b, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}
void PutLe16(std::string& b, size_t at, uint16_t value) {
  b[at] = static_cast<char>(value & 0xFF);
  b[at + 1] = static_cast<char>(value >> 8);
}

// The keys to write, sorted: each entry the sortable key, then the record number high
// byte first, so that byte order is the index's order with ties in record order.
struct SortedKeys {
  std::string entries;
  size_t keyLength = 0;
  size_t size() const { return entries.size() / (keyLength + 4); }
  std::string_view key(size_t i) const {
    return std::string_view(entries).substr(i * (keyLength + 4), keyLength);
  }
  uint32_t record(size_t i) const {
    const char* at = entries.data() + i * (keyLength + 4) + keyLength;
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) value = value << 8 | static_cast<uint8_t>(at[k]);
    return value;
  }
};

// Writes pages one after the other from a file offset, as the tree is built.
class PageWriter {
 public:
  PageWriter(platform::File& file, int64_t pageSize, int64_t first)
      : file_(file), pageSize_(pageSize), next_(first) {}
  // Writes the page; its file offset, or -1 on a failed write.
  int64_t Write(const std::string& page) {
    const int64_t at = next_;
    if (file_.WriteAt(at, page.data(), pageSize_) != pageSize_) return -1;
    next_ += pageSize_;
    ++pages_;
    return at;
  }
  int64_t end() const { return next_; }
  int64_t pages() const { return pages_; }

 private:
  platform::File& file_;
  int64_t pageSize_;
  int64_t next_;
  int64_t pages_ = 0;
};

class TreeBuilder {
 public:
  TreeBuilder(const KeyLayout& layout, const KeyMaker& maker, const SortedKeys& keys,
              PageWriter& writer)
      : layout_(layout), maker_(maker), keys_(keys), writer_(writer) {}

  // The root's file offset, or -1 on a failed write.
  int64_t Build() { return layout_.tree == TreeLayout::Ntx ? Ntx(0, keys_.size()) : Ndx(); }

 private:
  std::string StoredKey(size_t i) const {
    std::string key(keys_.key(i));
    maker_.FromSortable(key);
    return key;
  }

  // One NTX page of the keys [from, to) with the children given (0 for none): count, the
  // item offsets, the items (child, record, key); the item after the last key only points.
  int64_t NtxPage(const std::vector<int64_t>& children, const std::vector<size_t>& keyIndexes) {
    const size_t itemSize = static_cast<size_t>(layout_.keyRecordLength);
    const size_t slots = static_cast<size_t>(layout_.keysPerPage) + 1;
    std::string page(1024, '\0');
    const size_t count = keyIndexes.size();
    PutLe16(page, 0, static_cast<uint16_t>(count));
    for (size_t i = 0; i < slots; ++i) {
      const size_t at = 2 + 2 * slots + i * itemSize;
      PutLe16(page, 2 + 2 * i, static_cast<uint16_t>(at));
      if (i > count) continue;
      if (i < children.size()) PutLe32(page, at, static_cast<uint32_t>(children[i]));
      if (i < count) {
        PutLe32(page, at + 4, keys_.record(keyIndexes[i]));
        page.replace(at + 8, static_cast<size_t>(layout_.keyLength), StoredKey(keyIndexes[i]));
      }
    }
    return writer_.Write(page);
  }

  // The keys [from, to) as a B-tree with keys in every page: a leaf when they fit one,
  // else children of even size with one key between each two.
  int64_t Ntx(size_t from, size_t to) {
    const size_t capacity = static_cast<size_t>(layout_.keysPerPage);
    const size_t n = to - from;
    std::vector<size_t> keyIndexes;
    std::vector<int64_t> children;
    if (n <= capacity) {
      for (size_t i = from; i < to; ++i) keyIndexes.push_back(i);
      return NtxPage(children, keyIndexes);
    }
    size_t c = std::min(capacity + 1, (n + 1 + capacity) / (capacity + 1));
    c = std::max<size_t>(c, 2);
    const size_t inChildren = n - (c - 1);
    size_t at = from;
    for (size_t k = 0; k < c; ++k) {
      const size_t size = inChildren / c + (k < inChildren % c ? 1 : 0);
      const int64_t child = Ntx(at, at + size);
      if (child < 0) return -1;
      children.push_back(child);
      at += size;
      if (k + 1 < c) keyIndexes.push_back(at++);
    }
    return NtxPage(children, keyIndexes);
  }

  // NDX: full leaves, then levels of interior blocks until one block is left. An
  // interior block's key records hold each child and its largest key; the last child
  // stands after them with no key.
  int64_t Ndx() {
    const size_t capacity = static_cast<size_t>(layout_.keysPerPage);
    const size_t recordSize = static_cast<size_t>(layout_.keyRecordLength);
    struct Child {
      int64_t block;
      size_t lastKey;
    };
    std::vector<Child> level;
    const size_t n = keys_.size();
    for (size_t from = 0; from < n || level.empty(); from += capacity) {
      std::string page(512, '\0');
      const size_t to = std::min(n, from + capacity);
      PutLe32(page, 0, static_cast<uint32_t>(to - from));
      for (size_t i = from; i < to; ++i) {
        const size_t at = 4 + (i - from) * recordSize;
        PutLe32(page, at + 4, keys_.record(i));
        page.replace(at + 8, static_cast<size_t>(layout_.keyLength), StoredKey(i));
      }
      const int64_t offset = writer_.Write(page);
      if (offset < 0) return -1;
      level.push_back({offset / 512, to == 0 ? 0 : to - 1});
      if (n == 0) break;
    }
    while (level.size() > 1) {
      std::vector<Child> up;
      for (size_t from = 0; from < level.size(); from += capacity + 1) {
        const size_t to = std::min(level.size(), from + capacity + 1);
        std::string page(512, '\0');
        PutLe32(page, 0, static_cast<uint32_t>(to - from - 1));
        for (size_t i = from; i < to; ++i) {
          const size_t at = 4 + (i - from) * recordSize;
          PutLe32(page, at, static_cast<uint32_t>(level[i].block));
          if (i + 1 < to)
            page.replace(at + 8, static_cast<size_t>(layout_.keyLength),
                         StoredKey(level[i].lastKey));
        }
        const int64_t offset = writer_.Write(page);
        if (offset < 0) return -1;
        up.push_back({offset / 512, level[to - 1].lastKey});
      }
      level.swap(up);
    }
    return level[0].block * 512;
  }

  const KeyLayout& layout_;
  const KeyMaker& maker_;
  const SortedKeys& keys_;
  PageWriter& writer_;
};

RebuildResult Refuse(std::string message) {
  RebuildResult result;
  result.outcome = RebuildResult::Outcome::Refused;
  result.message = std::move(message);
  return result;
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
                           const CompareProgress& progress) {
  const IndexKind kind = KindOf(indexPath);
  if (kind != IndexKind::Ntx && kind != IndexKind::Ndx)
    return Refuse("only NTX and NDX indexes are rebuilt here");
  int error = 0;
  std::optional<IndexFile> index = IndexFile::Open(files, indexPath, &error);
  if (!index) return Refuse("it cannot be opened: " + std::string(std::strerror(error)));
  const IndexLayouts layouts = index->Layouts(kind);
  if (layouts.error != LayoutError::None || layouts.layouts.size() != 1)
    return Refuse("its header cannot be used: " + layouts.reason);
  const KeyLayout& layout = layouts.layouts[0];
  std::string reason;
  const KeyFieldNames names{table, longNames};
  std::optional<KeyMaker> maker = KeyMaker::For(layout, names, reason);
  if (!maker) return Refuse(reason);
  const std::string backup = BackupPath(indexPath);
  if (files.Exists(backup) || files.IsDirectory(backup))
    return Refuse(backup + " is there already and is never overwritten");
  const std::optional<platform::FileTimes> before = files.Times(indexPath);

  // Every record's key; a unique index keeps the first record of each value.
  SortedKeys keys;
  keys.keyLength = static_cast<size_t>(layout.keyLength);
  const int64_t headerLength = table.header.headerLength();
  const int64_t recordLength = table.header.recordLength();
  const int64_t fileLength = table.handle.Length();
  const int64_t inFile = fileLength < headerLength ? 0 : (fileLength - headerLength) / recordLength;
  const int64_t records = std::min<int64_t>(table.header.recordCount(), inFile);
  const int64_t perBlock = std::max<int64_t>(1, BlockBytes / recordLength);
  std::string block, key;
  for (int64_t first = 1; first <= records; first += perBlock) {
    const int64_t inBlock = std::min(perBlock, records - first + 1);
    block.resize(static_cast<size_t>(inBlock * recordLength));
    if (table.handle.ReadAt(headerLength + (first - 1) * recordLength, block.data(),
                            static_cast<int64_t>(block.size())) !=
        static_cast<int64_t>(block.size())) {
      RebuildResult failed;
      failed.outcome = RebuildResult::Outcome::Failed;
      failed.message = "the table could not be read at record " + std::to_string(first);
      return failed;
    }
    for (int64_t k = 0; k < inBlock; ++k) {
      maker->Make(std::string_view(block).substr(static_cast<size_t>(k * recordLength),
                                                 static_cast<size_t>(recordLength)),
                  key);
      maker->ToSortable(key);
      keys.entries += key;
      const auto record = static_cast<uint32_t>(first + k);
      for (int shift = 24; shift >= 0; shift -= 8)
        keys.entries += static_cast<char>(record >> shift);
    }
    if (progress && !progress(first + inBlock - 1, records)) {
      RebuildResult stopped;
      stopped.outcome = RebuildResult::Outcome::Stopped;
      return stopped;
    }
  }
  const size_t entrySize = keys.keyLength + 4;
  std::vector<std::string> sorted;
  sorted.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    sorted.emplace_back(keys.entries.substr(i * entrySize, entrySize));
  std::sort(sorted.begin(), sorted.end());
  if (layout.unique) {
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [&](const std::string& a, const std::string& b) {
                               return a.compare(0, keys.keyLength, b, 0, keys.keyLength) == 0;
                             }),
                 sorted.end());
  }
  keys.entries.clear();
  for (const std::string& entry : sorted) keys.entries += entry;
  sorted.clear();

  RebuildResult result;
  result.keys = static_cast<int64_t>(keys.size());
  result.backupPath = backup;
  const int64_t pageSize = layout.tree == TreeLayout::Ntx ? 1024 : 512;
  if (!apply) {
    result.outcome = RebuildResult::Outcome::Planned;
    result.message =
        "would write " + std::to_string(result.keys) + " keys, keeping the old file as " + backup;
    return result;
  }
  std::optional<platform::File> out = files.CreateBeside(indexPath, 0644, &error);
  if (!out) {
    result.outcome = RebuildResult::Outcome::Failed;
    result.message = "a new file beside it cannot be made: " + std::string(std::strerror(error));
    return result;
  }
  const std::string temporary = out->path();
  auto fail = [&](std::string message) {
    out->Close();
    files.Remove(temporary);
    result.outcome = RebuildResult::Outcome::Failed;
    result.message = std::move(message);
    return result;
  };
  PageWriter writer(*out, pageSize, pageSize);
  TreeBuilder builder(layout, *maker, keys, writer);
  const int64_t root = builder.Build();
  if (root < 0) return fail("the new file could not be written");
  std::string header(layout.header.begin(), layout.header.end());
  header.resize(static_cast<size_t>(pageSize), '\0');
  if (layout.tree == TreeLayout::Ntx) {
    PutLe32(header, 4, static_cast<uint32_t>(root));  // root page
    PutLe32(header, 8, 0);                            // no free page
  } else {
    PutLe32(header, 0, static_cast<uint32_t>(root / 512));          // root block
    PutLe32(header, 4, static_cast<uint32_t>(writer.end() / 512));  // blocks in the file
  }
  if (out->WriteAt(0, header.data(), pageSize) != pageSize)
    return fail("the new file could not be written");
  result.pages = writer.pages();
  out->Close();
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
  result.outcome = RebuildResult::Outcome::Written;
  result.message = "wrote " + std::to_string(result.keys) + " keys in " +
                   std::to_string(result.pages) + " pages; the old file is " + backup;
  return result;
}

}  // namespace tabulon::index
