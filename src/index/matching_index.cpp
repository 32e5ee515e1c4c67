#include "index/matching_index.h"

#include <algorithm>

#include "dbf/format.h"
#include "index/index_header.h"
#include "ui/menu_box.h"
#include "ui/prompts.h"

namespace tabulon::index {

namespace {

constexpr size_t MaxCandidates = 10;
constexpr size_t IndexSlots = 10;
constexpr size_t PaddedNameWidth = 12;

// The key of an index file in capitals, as the matching compares it.
std::string KeyOf(shell::Session& session, const std::string& name) {
  return ui::Upper(ReadIndexHeader(session.ui, session.files, session.dbfPath + name, false));
}

std::string PaddedLine(const std::string& name) {
  std::string line = ">" + name;
  if (line.size() < PaddedNameWidth + 1) line.resize(PaddedNameWidth + 1, ' ');
  return line;
}

// The names of the directory's index files, in directory order.
std::vector<std::string> IndexFiles(const shell::Session& session, const std::string& pattern) {
  std::vector<std::string> names;
  if (auto entries = session.files.List(session.dbfPath, pattern)) {
    for (const platform::DirectoryEntry& entry : *entries) names.push_back(entry.name);
  }
  return names;
}

// Writes every accepted index file of the directory into list[slot ..], stopping before
// the list's last slot; returns the slot after the last one written.
size_t SearchDirectory(shell::Session& session, std::vector<std::string>& list, size_t slot) {
  for (const std::string& name : IndexFiles(session, IndexFilePattern)) {
    if (slot + 1 >= list.size()) break;
    if (KeyUsesTableFields(session.table, KeyOf(session, name))) list[slot++] = PaddedLine(name);
  }
  return slot;
}

// The table's own name, without directory, up to its first ".": the start of the names
// of its index files.
std::string TableBase(const std::string& selectedFile) {
  size_t slash = selectedFile.rfind('/');
  std::string name = slash == std::string::npos ? selectedFile : selectedFile.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

}  // namespace

bool KeyUsesTableFields(const dbf::Table& table, std::string_view expression) {
  bool anyTerm = false;
  size_t start = 0;
  while (start <= expression.size()) {
    size_t plus = expression.find('+', start);
    if (plus == std::string_view::npos) plus = expression.size();
    std::string_view term = expression.substr(start, plus - start);
    start = plus + 1;
    if (term.empty()) continue;
    anyTerm = true;
    // UPPER(NAME) and DTOS(HIRED) leave the name inside their parentheses.
    size_t open = term.rfind('(');
    if (open != std::string_view::npos) term.remove_prefix(open + 1);
    size_t close = term.find(')');
    if (close != std::string_view::npos) term = term.substr(0, close);
    bool found = false;
    for (int i = 1; i <= table.fieldCount() && !found; ++i)
      found = dbf::FieldName(table, i) == term;
    if (!found) return false;
  }
  return anyTerm;
}

void FindMatchingIndexes(shell::Session& session, std::vector<std::string>& list, int fieldCount) {
  dbf::Table& table = session.table;
  const size_t firstSlot = static_cast<size_t>(fieldCount) + 1;
  if (list.size() < firstSlot + IndexSlots) list.resize(firstSlot + IndexSlots);

  // ORDERS*.??X, then ORDER*.??X and so on down to one letter; never the bare pattern.
  std::vector<std::string> names;
  for (std::string base = TableBase(session.selectedFile); !base.empty() && names.empty();
       base.pop_back()) {
    names = IndexFiles(session, base + IndexFilePattern);
  }
  if (names.size() > MaxCandidates) names.resize(MaxCandidates);
  std::sort(names.begin(), names.end());

  size_t slot = firstSlot;
  for (const std::string& name : names) {
    const std::string key = KeyOf(session, name);
    if (!KeyUsesTableFields(table, key)) continue;
    bool marked = false;
    for (int i = 1; i <= table.fieldCount(); ++i) {
      const std::string fieldName = dbf::FieldName(table, i);
      // A plain substring test: NAME is marked by a key LASTNAME too.
      if (!fieldName.empty() && key.find(fieldName) != std::string::npos) {
        table.field(i).SetKeyField(true);
        marked = true;
      }
    }
    if (marked && slot < list.size()) list[slot++] = ">" + name;
  }
  if (slot > firstSlot || session.startRecord > 0) return;

  switch (ui::MenuBox(session.ui, "Search,Specify,None", "No Matching Index")) {
    case 1:
      SearchDirectory(session, list, firstSlot);
      break;
    case 2: {
      ui::InputAnswer answer =
          ui::InputBox(session.ui, "Index?", std::string(PaddedNameWidth, ' '), 11, 35);
      if (answer.escaped()) break;
      const std::string name = ui::TrimRight(answer.text);
      if (!name.empty() && session.files.Exists(session.dbfPath + name)) {
        list[firstSlot] = ">" + name;
      }
      break;
    }
    default:
      break;
  }
}

void IndexSearch(shell::Session& session, std::vector<std::string>& list, int line) {
  ui::MessageBox(session.ui, "Index Search", 1);
  if (line < 1) return;
  SearchDirectory(session, list, static_cast<size_t>(line - 1));
}

}  // namespace tabulon::index
