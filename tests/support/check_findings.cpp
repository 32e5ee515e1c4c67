/*
 * Runs the check program on one table and boils its printed report down to a short list that a
 * test can compare whole. A child that could not be started yields a "not started" text instead,
 * so it never passes for an empty result.
 */
#include "support/check_findings.h"

#include <sstream>

#include "support/child_process.h"

namespace tabulon::testing {

std::string CheckFindings(const std::string& checkProgram, const std::string& table) {
  const ChildRun run = RunChild({checkProgram, table});
  if (!run.started) return "not started: " + Describe(run);
  std::string found;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": unreadable: ") != std::string::npos) {
      found += "unreadable\n";
      continue;
    }
    for (const char* level : {": warning ", ": error "}) {
      const size_t at = line.find(level);
      if (at == std::string::npos) continue;
      // Skips the ": " in front: "t.dbf: error E7: text" gives "error E7". Without a later colon
      // the rest of the line is taken.
      const size_t start = at + 2;
      found += line.substr(start, line.find(':', start) - start) + "\n";
      break;
    }
  }
  return found;
}

}  // namespace tabulon::testing
