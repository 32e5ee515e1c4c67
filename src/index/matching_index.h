#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.h"
#include "shell/session.h"

namespace tabulon::index {

// True when the key is made only of this table's field names: every non-empty term
// between "+" signs, stripped of what precedes its last "(" and follows its first ")",
// equals a field's name byte for byte. A key without any term is false.
bool KeyUsesTableFields(const dbf::Table& table, std::string_view expression);

// The index file pattern: a three-letter extension ending in X.
inline constexpr const char* IndexFilePattern = "*.??X";

// The matching index search of the Structure screen's load. The list holds slots 1 ..
// fieldCount + 11 at list[0 ..]; slot fieldCount + 1 already says "Matching Index:".
// Fills the index lines from slot fieldCount + 2 with the index files named like the
// table whose keys use its fields, and marks those fields; with none found (and no start
// record) offers "Search,Specify,None".
void FindMatchingIndexes(shell::Session& session, std::vector<std::string>& list, int fieldCount);

// Ins on index line `line` (slot number from 1): every index file of the directory whose
// key uses the table's fields, written from that slot on, up to the list's last slot.
void IndexSearch(shell::Session& session, std::vector<std::string>& list, int line);

}  // namespace tabulon::index
