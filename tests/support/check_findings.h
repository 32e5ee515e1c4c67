#pragma once

#include <string>

namespace tabulon::testing {

// What tabulon-check (the program at checkProgram) finds in one table: "level code", a
// line each, in order, infos left out; "unreadable" where it could not read the table.
// Empty for a table it calls clean.
std::string CheckFindings(const std::string& checkProgram, const std::string& table);

}  // namespace tabulon::testing
