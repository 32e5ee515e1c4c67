/*
 * Prepares the text and bounds where it may begin in a record; a single record is searched as a
 * run of one, under the same rules.
 */
#include "query/record_finder.h"

#include <algorithm>

namespace tabulon::query {

RecordFinder::RecordFinder(std::string_view text, size_t offset, size_t width)
    : text_(text),
      probe_(ProbeOf(text)),
      offset_(offset),
      width_(width),
      never_(std::any_of(text.begin(), text.end(), [](char b) { return b >= 'a' && b <= 'z'; })) {}

void RecordFinder::Stretch(size_t length, size_t& first, size_t& lastStart, bool& room) const {
  first = std::min(offset_, length);
  // Clamped by subtraction, so a huge width cannot overflow. Offset 5, width 10, length 20 and a
  // 3-byte text give end 15 and lastStart 12.
  const size_t end = first + std::min(width_, length - first);
  room = end - first >= text_.size();
  lastStart = room ? end - text_.size() : 0;
}

int64_t RecordFinder::Find(std::string_view record) const {
  int64_t position = -1;
  ScanRun(record.data(), 1, record.size(), [&](size_t, size_t at) {
    position = static_cast<int64_t>(at);
    return false;
  });
  // an empty record has an empty stretch, where the empty text still begins
  if (record.empty() && text_.empty() && !never_) position = 0;
  return position;
}

}  // namespace tabulon::query
