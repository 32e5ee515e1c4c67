/*
 * Matches index files and their keys to a table. Keys are tested against the table's field names,
 * first by cutting the text at "+" and parentheses, then, in KeyOfTable, by parsing it. Files are
 * found by name alone: a directory search with ever shorter starts of the table's name gives
 * candidates, and those named after another table there are taken out. Nothing here opens an index
 * file, so a file's name says nothing yet about its key.
 */
#include "index/matching_index.h"

#include <algorithm>

#include "dbf/format.h"
#include "index/key_expression.h"
#include "platform/text.h"

namespace tabulon::index {

namespace {

// Without the ">" that PaddedIndexLine puts in front.
constexpr size_t PaddedNameWidth = 12;

// The long name of field i in capitals, empty when it has none.
std::string LongName(const std::vector<std::string>& longNames, int i) {
  // The list may be empty or short, so the entry is looked up only when it exists.
  return static_cast<size_t>(i) < longNames.size()
             ? platform::Upper(longNames[static_cast<size_t>(i)])
             : std::string();
}

}  // namespace

// Each term is cut on its own, so a "+" inside a call does no harm: UPPER(A+B) splits into
// "UPPER(A" and "B)", which leave A and B. Blanks are not trimmed, so "A + B" fails, and so does
// STR(PRICE,10,2), which leaves "PRICE,10,2".
bool KeyUsesTableFields(const dbf::Table& table, std::string_view expression,
                        const std::vector<std::string>& longNames) {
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
    // Fields count from 1. The test for an empty term keeps "()" from matching a field without a
    // long name, for which LongName gives an empty string.
    for (int i = 1; i <= table.fieldCount() && !found; ++i)
      found = dbf::FieldName(table, i) == term || (!term.empty() && LongName(longNames, i) == term);
    if (!found) return false;
  }
  return anyTerm;
}

// The plain rule ignores which function surrounds a name; the parser is asked only when that rule
// fails, and its reason is dropped.
bool KeyOfTable(const dbf::Table& table, std::string_view expression,
                const std::vector<std::string>& longNames) {
  if (KeyUsesTableFields(table, expression, longNames)) return true;
  std::string reason;
  return KeyExpression::Parse(expression, KeyFieldNames{table, longNames}, reason).has_value();
}

bool MarkKeyFields(dbf::Table& table, std::string_view key,
                   const std::vector<std::string>& longNames) {
  bool marked = false;
  for (int i = 1; i <= table.fieldCount(); ++i) {
    const std::string fieldName = dbf::FieldName(table, i);
    const std::string longName = LongName(longNames, i);
    // An empty name would be found in every key, hence the checks. Marks are only set here, so
    // those of an earlier call stay.
    if ((!fieldName.empty() && key.find(fieldName) != std::string_view::npos) ||
        (!longName.empty() && key.find(longName) != std::string_view::npos)) {
      table.field(i).SetKeyField(true);
      marked = true;
    }
  }
  return marked;
}

// A listing that fails gives an empty list, the same as no match.
std::vector<std::string> IndexFilesIn(const platform::Files& files, const std::string& directory,
                                      const std::string& pattern) {
  std::vector<std::string> names;
  if (auto entries = files.List(directory, pattern)) {
    for (const platform::DirectoryEntry& entry : *entries) names.push_back(entry.name);
  }
  return names;
}

std::vector<std::string> CandidateIndexFiles(const platform::Files& files,
                                             const std::string& directory,
                                             const std::string& tableFileName) {
  std::vector<std::string> names;
  // the table's own name up to its first ".": the start of the names of its index files
  for (std::string base = tableFileName.substr(0, tableFileName.find('.'));
       !base.empty() && names.empty(); base.pop_back()) {
    names = IndexFilesIn(files, directory, base + IndexFilePattern);
  }
  // The cut comes before the sort: the names kept are the first ones listed, not the first in byte
  // order.
  if (names.size() > MaxCandidates) names.resize(MaxCandidates);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> OwnIndexFiles(const platform::Files& files, const std::string& directory,
                                       const std::string& tableFileName) {
  const std::string tableBase = platform::Upper(platform::BaseName(tableFileName));
  std::vector<std::string> otherTables;  // base names, in capitals; read when first needed
  bool listed = false;
  std::vector<std::string> own;
  for (std::string& name : CandidateIndexFiles(files, directory, tableFileName)) {
    const std::string base = platform::Upper(platform::BaseName(name));
    // A file with the table's very name is its own without a look at the directory. Others are
    // dropped only if a table of that name exists: ORDERS2.NTX stays with ORDERS.DBF unless there
    // is an ORDERS2.DBF.
    if (base != tableBase) {
      if (!listed) {
        listed = true;
        for (const std::string& other : IndexFilesIn(files, directory, "*.DBF")) {
          if (other != tableFileName)
            otherTables.push_back(platform::Upper(platform::BaseName(other)));
        }
      }
      if (std::find(otherTables.begin(), otherTables.end(), base) != otherTables.end()) continue;
    }
    own.push_back(std::move(name));
  }
  return own;
}

std::string PaddedIndexLine(const std::string& name) {
  std::string line = ">" + name;
  // Only ever lengthens: ">ORDERS.NTX" gets 2 blanks, and a longer name stays whole.
  if (line.size() < PaddedNameWidth + 1) line.resize(PaddedNameWidth + 1, ' ');
  return line;
}

}  // namespace tabulon::index
