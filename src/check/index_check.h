#pragma once

#include <vector>

#include "check/findings.h"
#include "dbf/table.h"
#include "platform/files.h"

namespace tabulon::check {

// The index files beside the table, matched as the Structure screen matches them: those
// whose header cannot be read, whose tag directory is damaged, or whose key (each tag's,
// of a compound index) names a field the table does not have; every other one compared
// with the table's records (its handle is open).
void CheckIndexFiles(const platform::Files& files, dbf::Table& table,
                     std::vector<Finding>& findings);

// Rebuilds every index beside the table that matches it (as above), one line per index:
// "PATH: reindex NAME: " and what was written, would be written (without apply) or why
// nothing was. failed is set when one could not be rebuilt.
std::string ReindexTable(const platform::Files& files, const std::string& tablePath, bool apply,
                         bool& failed);

}  // namespace tabulon::check
