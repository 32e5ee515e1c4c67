#include "query/search.h"

#include <algorithm>
#include <optional>
#include <string>

#include "query/conditions.h"

namespace tabulon::query {

namespace {

SearchResult Search(ui::Ui& ui, dbf::Table& table, std::string_view text, int32_t first,
                    int32_t last, size_t blockBytes, bool downward) {
  SearchResult found;
  // the search text is the program's (CP437); the records are in the table's code page
  const std::optional<std::string> bytes = platform::FromCp437(text, table.codePage);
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
  if (folded_.size() < record.size()) folded_.resize(record.size());
  FoldInto(record, folded_.data());
  const size_t at = std::string_view(folded_.data(), record.size()).find(text_);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

SearchResult SearchForward(ui::Ui& ui, dbf::Table& table, std::string_view text, int32_t first,
                           int32_t last, size_t blockBytes) {
  return Search(ui, table, text, first, last, blockBytes, false);
}

SearchResult SearchBackward(ui::Ui& ui, dbf::Table& table, std::string_view text, int32_t first,
                            int32_t last, size_t blockBytes) {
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
