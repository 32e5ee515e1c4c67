#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "query/candidate_scan.h"

namespace tabulon::query {

// A text looked for in one stretch of each record, a-z of the records taken as capitals:
// the whole record for the searches, a field's bytes for a Contains condition. The text is
// taken as given, in capitals; one that holds a small letter a-z is in no record, since
// no folded byte is one.
class RecordFinder {
 public:
  // The stretch: width bytes from offset (from 0, the flag being 0), cut where a record ends.
  RecordFinder(std::string_view text, size_t offset, size_t width);

  // Where the text first begins in the record's stretch, from 0 in the record; -1 when it
  // does not occur. The empty text begins where the stretch does, also in an empty one.
  int64_t Find(std::string_view record) const;

  // The records of a run (count records of length bytes one after another) whose stretch
  // holds the text, in order: found(index from 0, position from 0 in the record), until
  // found returns false. Candidates are found by a vectorised scan over the whole run for
  // the text's first and last byte; only where one stands inside a stretch is the rest
  // compared, and each record is looked at past its first occurrence no more.
  template <typename Found>
  void ScanRun(const char* records, size_t count, size_t length, Found&& found) const;

 private:
  // The stretch of a record of the length: its first byte, and the place after the last
  // one where the text could begin; none when last < first.
  void Stretch(size_t length, size_t& first, size_t& lastStart, bool& room) const;

  FoldedText text_;
  Probe probe_;
  size_t offset_;
  size_t width_;
  bool never_ = false;  // the text holds a small letter
};

template <typename Found>
void RecordFinder::ScanRun(const char* records, size_t count, size_t length, Found&& found) const {
  if (never_ || count == 0 || length == 0) return;
  size_t first = 0;
  size_t lastStart = 0;
  bool room = false;
  Stretch(length, first, lastStart, room);
  if (!room) return;
  if (text_.empty()) {
    for (size_t i = 0; i < count; ++i)
      if (!found(i, first)) return;
    return;
  }
  // past the last place in the run where the text could begin
  const size_t end = (count - 1) * length + lastStart + 1;
  size_t at = first;
  size_t record = 0;
  size_t recordStart = 0;
  while (at < end) {
    const size_t candidate = NextCandidate(records, at, end, probe_);
    if (candidate >= end) return;
    // records are found by division only where a candidate stands: they are rare
    if (candidate >= recordStart + length) {
      record = candidate / length;
      recordStart = record * length;
    }
    const size_t position = candidate - recordStart;
    if (position < first) {
      at = recordStart + first;
    } else if (position > lastStart) {
      at = recordStart + length + first;
    } else if (text_.At(records + candidate)) {
      if (!found(record, position)) return;
      at = recordStart + length + first;
    } else {
      at = candidate + 1;
    }
  }
}

}  // namespace tabulon::query
