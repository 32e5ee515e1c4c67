// Any bytes as the start of an index file of every kind; for a compound index the bytes
// are the whole file, so its tag directory is walked within them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "index/index_header.h"

namespace {

using namespace tabulon::index;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  for (IndexKind kind : {IndexKind::Ntx, IndexKind::Ndx, IndexKind::Idx, IndexKind::Cdx}) {
    IndexHeaderInfo info = ParseIndexHeader(kind, bytes);
    Check(info.complete == (size >= static_cast<size_t>(HeaderBytes(kind))));
    Check(info.complete || (info.display.empty() && info.key.empty()));
    for (const CdxTag& tag : info.tags) {
      // every tag's header lies wholly inside the file, past the directory's own header
      Check(tag.headerOffset >= 1024 && tag.headerOffset + 1024 <= static_cast<int64_t>(size));
    }
  }
  // The walk alone, also over inputs too short to be a whole header.
  CdxTags walk = ReadCdxTags(bytes, static_cast<int64_t>(size),
                             [bytes](int64_t offset, std::span<uint8_t> buffer) {
                               if (offset < 0 || static_cast<size_t>(offset) > bytes.size() ||
                                   buffer.size() > bytes.size() - static_cast<size_t>(offset)) {
                                 return false;
                               }
                               std::copy_n(bytes.begin() + offset, buffer.size(), buffer.begin());
                               return true;
                             });
  Check(walk.state != TagDirectory::ReadFailed);
  return 0;
}
