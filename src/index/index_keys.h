#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_header.h"
#include "platform/files.h"

namespace tabulon::index {

// The page layout of the tree an index's keys are kept in.
enum class TreeLayout {
  Ntx,         // 1,024-byte pages, keys in every page (a B-tree)
  Ndx,         // 512-byte blocks, keys in the leaves, the interior blocks only point
  PlainIdx,    // 512-byte nodes, whole keys with big-endian record numbers and pointers
  CompactIdx,  // 512-byte nodes, leaves packed (an IDX file or one tag of a CDX file)
};

// What one index, or one tag of a compound index, says about its keys: everything its
// own header holds that a reader or a rebuild needs.
struct KeyLayout {
  IndexKind kind = IndexKind::None;
  TreeLayout tree = TreeLayout::Ntx;
  std::string tagName;       // CDX only
  int64_t headerOffset = 0;  // where this layout's header lies (a CDX tag's own header)
  int64_t root = 0;          // the file offset of the root page
  int keyLength = 0;
  int keyRecordLength = 0;  // NTX item size, NDX key record length
  int keysPerPage = 0;      // NTX most items per page, NDX most keys per block
  bool unique = false;
  bool descending = false;
  bool numeric = false;  // NDX key type 1: 8-byte doubles
  std::string expression;
  std::string forExpression;  // a FOR condition, empty when there is none
  // Compact leaves drop a key's trailing bytes: blanks for character keys, NULs for the
  // binary forms of numbers and dates. The reader puts them back with this byte.
  char trailByte = ' ';
  std::vector<uint8_t> header;  // the header's bytes as read
};

enum class LayoutError {
  None,
  ReadFailed,  // the file would not give the header's bytes
  Damaged,     // the header's values cannot describe a tree in this file
};

struct IndexLayouts {
  LayoutError error = LayoutError::None;
  std::string reason;  // what is wrong, when damaged
  int64_t fileOffset = 0;
  std::vector<KeyLayout> layouts;  // one, or a CDX file's tags in directory order
};

// Reads the header (and for CDX the tag directory and every tag's header) of an index file
// of the kind given, fileLength bytes long.
IndexLayouts ReadKeyLayouts(IndexKind kind, int64_t fileLength, const ReadBytes& read);

enum class WalkStatus {
  Whole,       // every page read and trusted, every key given
  Damaged,     // a page that cannot be trusted; the keys before it were given
  ReadFailed,  // the file would not give a page's bytes
  Stopped,     // the sink asked to stop
};

struct WalkResult {
  WalkStatus status = WalkStatus::Whole;
  int64_t fileOffset = 0;  // the page that could not be trusted or read
  std::string reason;
  int64_t keys = 0;  // keys given to the sink
};

// Takes one key (keyLength bytes, valid during the call) and its record number, in index
// order; false stops the walk.
using KeySink = std::function<bool(std::string_view key, int64_t recordNumber)>;

// Walks the tree from its root and gives every key in index order. Each page is checked
// before it is trusted: inside the file and on a page boundary, of a kind its place allows,
// with a key count that fits it; a page met twice is damage (a loop). Memory is bounded by
// the tree's depth, whatever the number of keys.
WalkResult WalkKeys(const KeyLayout& layout, int64_t fileLength, const ReadBytes& read,
                    const KeySink& sink);

// An index file open for reading its layouts and keys; closed with the object.
class IndexFile {
 public:
  // nullopt when the file cannot be opened or its length had (the errno in *error).
  static std::optional<IndexFile> Open(const platform::Files& files, const std::string& path,
                                       int* error = nullptr);
  IndexFile(IndexFile&&) noexcept = default;
  IndexFile& operator=(IndexFile&&) noexcept = default;

  int64_t length() const { return length_; }
  const std::string& path() const { return path_; }
  // The file layer it was opened through.
  const platform::Files& files() const { return *files_; }
  const ReadBytes& reader() const { return read_; }
  IndexLayouts Layouts(IndexKind kind) const { return ReadKeyLayouts(kind, length_, read_); }
  WalkResult Walk(const KeyLayout& layout, const KeySink& sink) const {
    return WalkKeys(layout, length_, read_, sink);
  }

 private:
  IndexFile() = default;
  const platform::Files* files_ = nullptr;
  std::string path_;
  std::unique_ptr<platform::File> file_;
  int64_t length_ = 0;
  ReadBytes read_;
};

}  // namespace tabulon::index
