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

}  // namespace tabulon::check
