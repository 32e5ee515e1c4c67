#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tabulon::index {

enum class IndexKind { None, Ntx, Ndx, Idx, Cdx };

// The kind of an index file by its file name: ".NTX", then ".NDX", then ".CDX" or ".IDX"
// anywhere in the name, letters of either case. Only the part after the last "/" counts,
// so a dotted directory name cannot give a file the wrong kind.
IndexKind KindOf(std::string_view name);

// How many bytes of the file's start the header of a kind takes: 279, 512 or 1023.
int HeaderBytes(IndexKind kind);

// One tag of a compound index, as its tag directory and its own header give it.
struct CdxTag {
  std::string name;          // the tag directory's key, trailing blanks and NULs removed
  int64_t headerOffset = 0;  // the tag's own compact header
  uint8_t options = 0;       // byte 14 of the tag's header
  std::string expression;    // the key expression at offset 512 of the tag's header
};

enum class TagDirectory {
  Whole,       // every node read and consistent (possibly with no tags)
  Damaged,     // a node or tag header outside the file, a loop, or values that cannot be
  ReadFailed,  // the file would not give bytes that lie within its length
};

// Fills the buffer from a file offset; false when its bytes are not all there.
using ReadBytes = std::function<bool(int64_t fileOffset, std::span<uint8_t> buffer)>;

struct CdxTags {
  std::vector<CdxTag> tags;  // in directory order, those read before any damage
  TagDirectory state = TagDirectory::Whole;
};

// Walks the tag directory of a compound index whose file begins with `header` (its root
// pointer and key length, in the first 16 bytes): from its root node through the leaf nodes in
// order, every offset checked against fileLength, every node visited at most once.
CdxTags ReadCdxTags(std::span<const uint8_t> header, int64_t fileLength, const ReadBytes& read);

struct IndexHeaderInfo {
  bool complete = false;  // the bytes held the whole header of the kind
  std::string display;    // the header's lines, joined by commas
  std::string key;        // the key expression; for CDX the tags' joined with "+"
  std::vector<CdxTag> tags;
  TagDirectory directory = TagDirectory::Whole;
};

// Builds the display text and key text from bytes that begin at the file's offset 0.
// For CDX the bytes are taken as the whole file image, so its tag directory is walked
// within them. Fewer bytes than the kind's header gives an incomplete, empty result.
IndexHeaderInfo ParseIndexHeader(IndexKind kind, std::span<const uint8_t> bytes);
// The same with the tags read from the file through `read` (CDX only).
IndexHeaderInfo ParseIndexHeader(IndexKind kind, std::span<const uint8_t> bytes, int64_t fileLength,
                                 const ReadBytes& read);

// The option words of a compact index's options byte: a blank, then "Unique ",
// "For Clause ", "Compact ", "Compound " for the bits 1, 8, 32, 64 that are set.
std::string OptionWords(uint8_t options);

enum class IndexReadError {
  None,
  NoKind,  // the name gives no kind: the file was not opened
  OpenFailed,
  ReadFailed,           // the header, or a node of the tag directory, could not be read
  TagDirectoryDamaged,  // info holds the tags read before the damage, and no key
};

struct IndexFileRead {
  IndexReadError error = IndexReadError::None;
  IndexHeaderInfo info;
};

// Reads the header of the index file `name` (directory prefix + file name), and for a
// compound index its tag directory; the file is closed again.
IndexFileRead ReadIndexFile(const platform::Files& files, const std::string& name);

}  // namespace tabulon::index
