#pragma once

#include <string>
#include <vector>

#include "dbf/table.h"
#include "index/stale_indexes.h"
#include "platform/files.h"
#include "ui/ui.h"

namespace tabulon::structure {

// The table an index line of the Structure screen is compared with and rebuilt from.
struct IndexTable {
  ui::Ui& ui;
  const platform::Files& files;
  dbf::Table& table;                          // loaded; opened for reading while in use
  const std::vector<std::string>& longNames;  // from its database container; empty for none
  index::StaleIndexes* stale = nullptr;       // learns what was found; nullptr: none
};

// The index viewer's lines on how the index (each tag of a compound index) stands with the
// table: "Keys: 300, In Step With The Table", "Out Of Step: 3 Missing / 1 Extra / 2
// Different" or "Not Checked: " and the reason; a tag's line starts with its name and ": ".
// Keys whose expression does not use the table's fields give no line. Row 25 shows the
// progress, and Esc stops the comparison (its line then says so). What was found also
// sets or clears the index's stale mark.
std::vector<std::string> ComparisonLines(const IndexTable& target, const std::string& indexPath);

// Alt-R on an index line: the index rebuilt from the table, the old file kept as its
// backup; refused with a message when the backup exists or the key cannot be made here.
// Esc part way leaves the old index as it was. A rebuild clears the stale mark.
void ReindexFromTable(const IndexTable& target, const std::string& indexPath);

}  // namespace tabulon::structure
