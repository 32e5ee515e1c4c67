/*
 * Fetches the long field names that a Visual FoxPro table leaves to its database container.
 * ContainerLink takes the container's path from the end of the table's header area;
 * ContainerFieldNames resolves it against the table's directory, opens the container as a table of
 * its own and walks its records once. The helpers cut single values out of raw records by field
 * number. Both public functions answer a failure with an empty result that does not say which step
 * failed.
 */
#include "dbf/database_container.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "dbf/format.h"
#include "platform/text.h"

namespace tabulon::dbf {

namespace {

// The slash stays on, so a directory and a name join by plain concatenation: "data/x.dbf" gives
// "data/", and a bare "x.dbf" gives an empty string.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path as it is, or the one file of its directory whose name matches it in either case.
std::optional<std::string> FindInEitherCase(const platform::Files& files, const std::string& path) {
  // An exact match wins without listing the directory. Below, only the file name is compared in
  // either case; the directory part must be spelled as it is on disk.
  if (files.Exists(path)) return path;
  const std::string directory = DirectoryOf(path);
  const std::string wanted = platform::Upper(NameOf(path));
  std::optional<std::string> found;
  if (auto entries = files.List(directory.empty() ? "./" : directory, "*")) {
    for (const platform::DirectoryEntry& entry : *entries) {
      if (platform::Upper(entry.name) != wanted) continue;
      if (found) return std::nullopt;  // two spellings: neither is taken
      found = directory + entry.name;
    }
  }
  return found;
}

struct ContainerColumns {
  int id = 0, parent = 0, type = 0, name = 0;  // field numbers, 0 when missing
};

// The name passed must be in upper case, as only the table's side is converted. The first matching
// field wins.
int FieldNamed(const Table& table, const char* name) {
  for (int i = 1; i <= table.fieldCount(); ++i)
    if (platform::Upper(FieldName(table, i)) == name) return i;
  return 0;
}

// Bytes of field i in a record, the flag being byte 0.
std::string_view FieldBytes(const Table& table, std::string_view record, int i) {
  // Fields lie one after another behind the flag: with lengths 4, 4 and 10, field 3 starts at byte
  // 9.
  size_t start = 1;
  for (int k = 1; k < i; ++k) start += static_cast<size_t>(table.field(k).Length());
  const size_t length = static_cast<size_t>(table.field(i).Length());
  // Descriptors may add up to more than the record length. A field past the end is empty and one
  // across it is cut, where substr would throw for a start beyond the end.
  if (start >= record.size()) return {};
  return record.substr(start, std::min(length, record.size() - start));
}

// An integer field of the container: 4 bytes little-endian (type I), or digits (type N).
std::optional<int64_t> IntegerValue(const Table& table, std::string_view record, int i) {
  const std::string_view bytes = FieldBytes(table, record, i);
  if (table.field(i).type() == 'I') {
    if (bytes.size() != 4) return std::nullopt;
    uint32_t value = 0;
    std::memcpy(&value, bytes.data(), 4);
    // The cast to 32 bits keeps the sign: four 0xFF bytes give -1, not 4,294,967,295.
    return static_cast<int32_t>(value);
  }
  const std::string text = platform::TrimRight(bytes);
  size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) return std::nullopt;
  int64_t value = 0;
  for (; at < text.size(); ++at) {
    // Only digits between blanks make a value: "  12 " gives 12, while "-5" or "1.0" gives none.
    if (text[at] < '0' || text[at] > '9') return std::nullopt;
    value = value * 10 + (text[at] - '0');
  }
  return value;
}

std::string TextValue(const Table& table, std::string_view record, int i) {
  std::string_view bytes = FieldBytes(table, record, i);
  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  return platform::TrimRight(bytes);
}

}  // namespace

std::string ContainerLink(platform::File& file, const Table& table) {
  if (!HasBacklink(table.header.version())) return "";
  const int64_t headerLength = table.header.headerLength();
  // A shorter header area would place the link over the 32 header bytes. With two fields the area
  // is 32 + 64 + 1 + 263 = 360 bytes, and the link starts at 97.
  if (headerLength < HeaderSize + BacklinkSize) return "";
  std::string link(static_cast<size_t>(BacklinkSize), '\0');
  if (file.ReadAt(headerLength - BacklinkSize, link.data(), BacklinkSize) != BacklinkSize)
    return "";
  // Without a NUL, find gives npos and the minimum keeps the full size.
  link.resize(std::min(link.find('\0'), link.size()));
  link = platform::TrimRight(link);
  std::replace(link.begin(), link.end(), '\\', '/');
  return link;
}

std::vector<std::string> ContainerFieldNames(const platform::Files& files, platform::File& file,
                                             const Table& table) {
  const std::string link = ContainerLink(file, table);
  // Tested after backslashes became slashes, so a link that began with either is not followed.
  if (link.empty() || link.front() == '/') return {};
  const std::optional<std::string> path = FindInEitherCase(files, DirectoryOf(table.path) + link);
  if (!path) return {};
  std::optional<platform::File> handle = files.Open(*path, platform::OpenMode::Read);
  if (!handle) return {};
  Table container;
  container.path = *path;
  // Ok also means that the record length is not 0, which the division and record[0] below rely on.
  if (ReadTableHead(*handle, container) != HeadResult::Ok) return {};
  ContainerColumns columns{FieldNamed(container, "OBJECTID"), FieldNamed(container, "PARENTID"),
                           FieldNamed(container, "OBJECTTYPE"),
                           FieldNamed(container, "OBJECTNAME")};
  if (!columns.id || !columns.parent || !columns.type || !columns.name) return {};

  const int64_t recordLength = container.header.recordLength();
  const int64_t count = container.header.recordCount();
  const int64_t length = handle->Length();
  if (length < container.header.headerLength()) return {};
  // The smaller of the counted records and those the file can hold, which also bounds the
  // allocation: 1,000 bytes with a 296-byte header and 100-byte records hold 7, even if the header
  // counts 50.
  const int64_t records =
      std::min<int64_t>(count, (length - container.header.headerLength()) / recordLength);
  // A container describes a database's tables and their fields: a few thousand records.
  std::string area(static_cast<size_t>(records * recordLength), '\0');
  if (handle->ReadAt(container.header.headerLength(), area.data(),
                     static_cast<int64_t>(area.size())) != static_cast<int64_t>(area.size()))
    return {};

  const std::string tableName = platform::Upper(platform::BaseName(NameOf(table.path)));
  std::optional<int64_t> tableId;
  std::vector<std::string> names(1);
  for (int64_t r = 0; r < records; ++r) {
    const std::string_view record(area.data() + r * recordLength,
                                  static_cast<size_t>(recordLength));
    if (record[0] == '*') continue;
    const std::string type = platform::Upper(TextValue(container, record, columns.type));
    // One pass is enough only because a table's record comes before those of its fields; until the
    // table is found, field records are passed over as well.
    if (!tableId) {
      if (type == "TABLE" &&
          platform::Upper(TextValue(container, record, columns.name)) == tableName)
        tableId = IntegerValue(container, record, columns.id);
      continue;
    }
    // The id has a value by now, so a record whose parent cannot be read compares unequal and is
    // left out.
    if (type == "FIELD" && IntegerValue(container, record, columns.parent) == tableId)
      names.push_back(TextValue(container, record, columns.name));
  }
  // Entry 0 is not a field, hence the 1. A partial list would put names on the wrong fields, so it
  // is dropped whole; a table that was not found ends here with a count of 0.
  if (static_cast<int>(names.size()) - 1 != table.fieldCount()) return {};
  return names;
}

}  // namespace tabulon::dbf
