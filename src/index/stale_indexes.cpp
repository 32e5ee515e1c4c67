#include "index/stale_indexes.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "dbf/database_container.h"
#include "dbf/format.h"
#include "index/index_header.h"
#include "index/index_keys.h"
#include "index/key_expression.h"
#include "index/matching_index.h"
#include "platform/text.h"

namespace tabulon::index {

namespace {

// Bytes 4-7 of a table: its record count.
constexpr int64_t CountFrom = 4;
constexpr int64_t CountTo = 8;

// The names an expression is made of: every word of letters, digits and "_" that does not
// start with a digit. Function names come too; they name no field.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t i = 0; i < text.size();) {
    if (!isWord(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && isWord(text[end])) ++end;
    if (!std::isdigit(static_cast<unsigned char>(text[i])))
      words.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

}  // namespace

StaleIndexes::Entry StaleIndexes::Learn(const dbf::Table& table,
                                        const std::vector<std::string>& longNames) const {
  Entry entry;
  entry.headerLength = table.header.headerLength();
  entry.recordLength = table.header.recordLength();
  // where each field's bytes start in a record, the flag being byte 0
  std::vector<int64_t> starts(static_cast<size_t>(table.fieldCount()) + 1, 1);
  for (int i = 2; i <= table.fieldCount(); ++i)
    starts[static_cast<size_t>(i)] =
        starts[static_cast<size_t>(i - 1)] + table.field(i - 1).Length();
  const KeyFieldNames names{table, longNames};
  const std::string directory = platform::DirectoryPart(table.path);
  for (const std::string& name :
       OwnIndexFiles(files_, directory, platform::FileNamePart(table.path))) {
    const IndexKind kind = KindOf(name);
    if (kind == IndexKind::None) continue;
    // the keys and FOR conditions from the trees' layouts; where those cannot be trusted,
    // the keys the header gives, as the Structure screen lists the index from them
    std::vector<std::pair<std::string, std::string>> keys;  // expression, FOR condition
    std::optional<IndexFile> file = IndexFile::Open(files_, directory + name);
    const IndexLayouts layouts = file ? file->Layouts(kind) : IndexLayouts{};
    if (file && layouts.error == LayoutError::None) {
      for (const KeyLayout& layout : layouts.layouts)
        keys.emplace_back(layout.expression, layout.forExpression);
    } else {
      const IndexFileRead read = ReadIndexFile(files_, directory + name);
      if (read.error != IndexReadError::None) continue;
      if (kind == IndexKind::Cdx) {
        for (const CdxTag& tag : read.info.tags) keys.emplace_back(tag.expression, "");
      } else {
        keys.emplace_back(read.info.key, "");
      }
    }
    Watched watched{directory + name, {}};
    bool matches = false;
    for (const auto& [expression, forExpression] : keys) {
      if (!KeyOfTable(table, platform::Upper(expression), longNames)) continue;
      matches = true;
      for (const std::string* text : {&expression, &forExpression}) {
        for (const std::string& word : Words(*text)) {
          if (text == &forExpression && platform::Upper(word) == "DELETED") {
            watched.ranges.push_back({0, 1});
            continue;
          }
          if (const int field = FieldOfName(names, word); field > 0)
            watched.ranges.push_back(
                {starts[static_cast<size_t>(field)],
                 starts[static_cast<size_t>(field)] + table.field(field).Length()});
        }
      }
    }
    if (matches) entry.indexes.push_back(std::move(watched));
  }
  return entry;
}

void StaleIndexes::Track(const dbf::Table& table, const std::vector<std::string>& longNames) {
  // the indexes learnt before stay until then: the mark asks which of them are stale
  Entry& entry = tables_[table.path];
  entry.learnt = false;
  entry.longNames = longNames;
  lastEntry_ = nullptr;
}

StaleIndexes::Entry& StaleIndexes::EntryFor(const dbf::Table& table) {
  if (lastEntry_ != nullptr && lastPath_ == table.path) return *lastEntry_;
  auto found = tables_.find(table.path);
  if (found == tables_.end() || !found->second.learnt) {
    std::vector<std::string> longNames;
    if (found != tables_.end()) longNames = found->second.longNames;
    Entry learnt;
    if (table.fieldCount() > 0 && found != tables_.end()) {
      learnt = Learn(table, longNames);
    } else {
      // a table written without a visit of its Structure screen (a change of field values
      // over all tables, an undo in another table): its header and fields from its file
      dbf::Table read;
      read.path = table.path;
      if (std::optional<platform::File> file = files_.Open(table.path, platform::OpenMode::Read)) {
        if (dbf::ReadTableHead(*file, read) == dbf::HeadResult::Ok) {
          if (found == tables_.end()) longNames = dbf::ContainerFieldNames(files_, *file, read);
        } else {
          read = dbf::Table{};
        }
      }
      read.path = table.path;
      learnt = Learn(read, longNames);
    }
    learnt.learnt = true;
    found = tables_.insert_or_assign(table.path, std::move(learnt)).first;
  }
  lastPath_ = table.path;
  lastEntry_ = &found->second;
  return *lastEntry_;
}

void StaleIndexes::MarkStale(const std::string& indexPath) {
  if (stale_.insert(indexPath).second) news_.push_back(indexPath);
}

void StaleIndexes::Written(const dbf::Table& table, int64_t fileOffset, int64_t length) {
  Entry& entry = EntryFor(table);
  if (entry.indexes.empty() || length <= 0) return;
  const int64_t end = fileOffset + length;
  if (fileOffset < CountTo && end > CountFrom) {
    for (const Watched& index : entry.indexes) MarkStale(index.path);
    return;
  }
  // the rest of the header and the descriptors hold no key
  const int64_t recordLength = entry.recordLength;
  if (end <= entry.headerLength || recordLength <= 0) return;
  const int64_t from = std::max(fileOffset, entry.headerLength) - entry.headerLength;
  const int64_t to = end - entry.headerLength;
  // the bytes written as positions in a record: one span, or two where they run on into
  // the next record, or every position
  const bool whole = to - from >= recordLength;
  const int64_t first = from % recordLength;
  const int64_t last = first + (to - from);
  for (const Watched& index : entry.indexes) {
    if (stale_.count(index.path)) continue;
    const bool hit = std::any_of(index.ranges.begin(), index.ranges.end(), [&](const ByteRange& r) {
      return whole || (r.from < last && r.to > first) ||
             (last > recordLength && r.from < last - recordLength);
    });
    if (hit) MarkStale(index.path);
  }
}

bool StaleIndexes::AnyStale(const std::string& tablePath) const {
  const auto found = tables_.find(tablePath);
  if (found == tables_.end()) return false;
  return std::any_of(found->second.indexes.begin(), found->second.indexes.end(),
                     [&](const Watched& index) { return IsStale(index.path); });
}

std::vector<std::string> StaleIndexes::TakeNewlyStale() {
  std::vector<std::string> news;
  news.swap(news_);
  return news;
}

void StaleIndexes::SetInStep(const dbf::Table& table, const std::string& indexPath, bool inStep) {
  if (inStep) {
    stale_.erase(indexPath);
    news_.erase(std::remove(news_.begin(), news_.end(), indexPath), news_.end());
  } else {
    EntryFor(table);
    stale_.insert(indexPath);
  }
}

}  // namespace tabulon::index
