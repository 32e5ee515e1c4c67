#include "query/search.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/text.h"
#include "query/conditions.h"

namespace tabulon::query {

namespace {

SearchResult Search(ui::Ui& ui, dbf::Table& table, std::string_view text, int64_t first,
                    int64_t last, size_t blockBytes, bool downward) {
  SearchResult found;
  // the search text is held as UTF-8 for every table; the records are in the table's code
  // page, which may have no place for it
  const std::optional<std::string> bytes = platform::FromUtf8(text, table.codePage);
  if (!bytes) return found;
  const TextFinder finder(*bytes);
  PassOptions options;
  options.blockBytes = blockBytes;
  RecordPass pass(ui, table, options);
  const RecordVisitor visit = [&](PassRecord& record) {
    const int position = finder.HitPosition(record.bytes());
    if (position == 0) return Visit::Skip;
    found.hitRecord = record.number();
    found.hitPosition = position;
    return Visit::Stop;
  };
  const PassResult result =
      downward ? pass.RunDownward(first, last, visit) : pass.Run(first, last, visit);
  found.end = result.end;
  found.readFailed = result.readFailed;
  return found;
}

}  // namespace

int TextFinder::HitPosition(std::string_view record) const {
  if (text_.empty()) return 1;
  if (record.size() < text_.size()) return 0;
  // Candidates are the places of the text's first byte in either case, found with memchr;
  // only there is the rest compared, folding a-z of the record as it goes.
  const char first = text_[0];
  // a small letter never equals a folded byte
  if (first >= 'a' && first <= 'z') return 0;
  const char other = platform::LowerChar(first);
  const char* const start = record.data();
  const char* const end = start + (record.size() - text_.size() + 1);
  for (const char* from = start; from < end;) {
    const auto left = static_cast<size_t>(end - from);
    const char* upper = static_cast<const char*>(std::memchr(from, first, left));
    const char* lower =
        other != first ? static_cast<const char*>(std::memchr(from, other, left)) : nullptr;
    const char* at = upper == nullptr ? lower : lower == nullptr ? upper : std::min(upper, lower);
    if (at == nullptr) return 0;
    size_t i = 1;
    while (i < text_.size() && platform::UpperChar(at[i]) == text_[i]) ++i;
    if (i == text_.size()) return static_cast<int>(at - start) + 1;
    from = at + 1;
  }
  return 0;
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
    if (offset - 1 <= position && position <= offset + field.displayWidth() - 1) return i;
  }
  return 0;
}

std::string NotFoundText(std::string_view text) {
  return std::string(text) + " Not Found!";
}

}  // namespace tabulon::query
