#include "query/search.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/text.h"
#include "query/record_finder.h"

namespace tabulon::query {

namespace {

SearchResult Search(ui::Ui& ui, dbf::Table& table, std::string_view text, int64_t first,
                    int64_t last, size_t blockBytes, bool downward) {
  SearchResult found;
  // the search text is held as UTF-8 for every table; the records are in the table's code
  // page, which may have no place for it
  const std::optional<std::string> bytes = platform::FromUtf8(text, table.codePage);
  if (!bytes) return found;
  // the whole record, as one run of bytes across the fields and the flag
  const RecordFinder finder(*bytes, 0, table.header.recordLength());
  PassOptions options;
  options.blockBytes = blockBytes;
  RecordPass pass(ui, table, options);
  const RunVisitor visit = [&](PassRun& run) {
    // the hit nearest the start of the pass: the first of the run upward, the last downward
    size_t hit = run.count();
    size_t position = 0;
    finder.ScanRun(run.data(), run.count(), run.recordLength(), [&](size_t i, size_t at) {
      hit = i;
      position = at;
      return downward;
    });
    if (hit == run.count()) return RunVisit{run.count(), 0, Visit::Skip};
    found.hitRecord = run.first() + static_cast<int64_t>(hit);
    found.hitPosition = static_cast<int>(position) + 1;
    return RunVisit{downward ? run.count() - hit : hit + 1, 0, Visit::Stop};
  };
  const PassResult result =
      downward ? pass.RunDownward(first, last, visit) : pass.Run(first, last, visit);
  found.end = result.end;
  found.readFailed = result.readFailed;
  return found;
}

}  // namespace

int TextFinder::HitPosition(std::string_view record) const {
  return static_cast<int>(RecordFinder(text_, 0, record.size()).Find(record)) + 1;
}

SearchResult SearchForward(ui::Ui& ui, dbf::Table& table, std::string_view text, int64_t first,
                           int64_t last, size_t blockBytes) {
  return Search(ui, table, text, first, last, blockBytes, false);
}

SearchResult SearchBackward(ui::Ui& ui, dbf::Table& table, std::string_view text, int64_t first,
                            int64_t last, size_t blockBytes) {
  return Search(ui, table, text, first, last, blockBytes, true);
}

int HitField(const dbf::Table& table, int position, int firstField, int lastField) {
  firstField = std::max(firstField, 1);
  lastField = std::min(lastField, table.fieldCount());
  for (int i = firstField; i <= lastField; ++i) {
    const dbf::FieldDescriptor& field = table.field(i);
    const int offset = field.recordOffset();
    // A field at offset 5 with width 3 takes positions 4 to 7. Position 4 may also be the last
    // byte of the field before; the lower field number wins if it is in the range.
    if (offset - 1 <= position && position <= offset + field.displayWidth() - 1) return i;
  }
  return 0;
}

std::string NotFoundText(std::string_view text) {
  return std::string(text) + " Not Found!";
}

}  // namespace tabulon::query
