#include "query/extract_target.h"

#include <algorithm>

#include "dbf/format.h"
#include "dbf/record_access.h"
#include "platform/text.h"

namespace tabulon::query {

std::string ExtractTargetPath(const std::string& directory, const std::string& typedName) {
  // only the name itself is looked at: a directory typed before it keeps its dots
  const size_t slash = typedName.rfind('/');
  const std::string_view name =
      std::string_view(typedName).substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.find('.') != std::string_view::npos) return directory + typedName;
  return directory + platform::WithExtensionIfNone(platform::Trim(typedName), ".DBF");
}

bool IsTableTarget(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return platform::Upper(name).find(".DBF") != std::string::npos;
}

std::string TableTargetHead(const dbf::Table& table) {
  std::string head(table.header.bytes.begin(), table.header.bytes.end());
  for (int i = 1; i <= table.fieldCount(); ++i)
    head.append(table.field(i).bytes.begin(), table.field(i).bytes.end());
  head += static_cast<char>(dbf::DescriptorTerminator);
  const auto headerLength = static_cast<size_t>(std::max<int>(table.header.headerLength(), 0));
  if (head.size() < headerLength) head.resize(headerLength, '\0');
  return head;
}

std::vector<int> ParseFieldList(const dbf::Table& table, std::string_view text) {
  std::vector<int> fields;
  const std::string list = platform::TrimRight(text);
  size_t start = 0;
  while (start <= list.size()) {
    size_t plus = list.find('+', start);
    if (plus == std::string::npos) plus = list.size();
    const std::string name = list.substr(start, plus - start);
    if (name.empty()) break;
    for (int i = 1; i <= table.fieldCount(); ++i) {
      if (dbf::FieldName(table, i) == name) {
        fields.push_back(i);
        break;
      }
    }
    start = plus + 1;
  }
  return fields;
}

void AppendExtracted(const dbf::Table& table, const ExtractLayout& layout, std::string_view record,
                     std::string& out) {
  if (layout.fields.empty()) {
    out.append(record);
  } else {
    for (int f : layout.fields) {
      const size_t offset = table.field(f).recordOffset();
      if (offset < 1 || offset > record.size()) continue;
      out.append(record.substr(offset - 1, table.field(f).displayWidth()));
    }
  }
  if (layout.lineEnd) out.append("\r\n");
}

TargetWriter::TargetWriter(platform::File file) : writer_(target_) {
  target_.handle = std::move(file);
}

bool TargetWriter::Flush() {
  if (failed_ || buffer_.empty()) return !failed_;
  const auto length = static_cast<int64_t>(buffer_.size());
  if (writer_.WriteAt(offset_, buffer_) != dbf::ChangeCheck::Allowed) {
    failed_ = true;
    return false;
  }
  offset_ += length;
  buffer_.clear();
  return true;
}

bool TargetWriter::FlushWhenFull() {
  return buffer_.size() < BlockBytes || Flush();
}

bool TargetWriter::WriteCount(uint32_t count) {
  if (writer_.WriteCount(count) == dbf::ChangeCheck::Allowed) return true;
  failed_ = true;
  return false;
}

}  // namespace tabulon::query
