#include "query/record_finder.h"

#include <algorithm>

namespace tabulon::query {

RecordFinder::RecordFinder(std::string_view text, size_t offset, size_t width)
    : want_(text), mask_(text.size(), '\0'), probe_(ProbeOf(text)), offset_(offset), width_(width) {
  for (size_t i = 0; i < want_.size(); ++i) {
    const FoldedByte folded = FoldedByteOf(want_[i]);
    if (want_[i] >= 'a' && want_[i] <= 'z') never_ = true;
    want_[i] = static_cast<char>(folded.want);
    mask_[i] = static_cast<char>(folded.mask);
  }
}

void RecordFinder::Stretch(size_t length, size_t& first, size_t& lastStart, bool& room) const {
  first = std::min(offset_, length);
  const size_t end = first + std::min(width_, length - first);
  room = end - first >= want_.size();
  lastStart = room ? end - want_.size() : 0;
}

bool RecordFinder::Matches(const char* at) const {
  for (size_t i = 0; i < want_.size(); ++i)
    if ((static_cast<uint8_t>(at[i]) | static_cast<uint8_t>(mask_[i])) !=
        static_cast<uint8_t>(want_[i]))
      return false;
  return true;
}

int64_t RecordFinder::Find(std::string_view record) const {
  int64_t position = -1;
  ScanRun(record.data(), 1, record.size(), [&](size_t, size_t at) {
    position = static_cast<int64_t>(at);
    return false;
  });
  // an empty record has an empty stretch, where the empty text still begins
  if (record.empty() && want_.empty() && !never_) position = 0;
  return position;
}

}  // namespace tabulon::query
