#include "check/findings.h"

#include <utility>

namespace tabulon::check {

const char* LevelName(Level level) {
  switch (level) {
    case Level::Info:
      return "info";
    case Level::Warning:
      return "warning";
    case Level::Error:
      return "error";
  }
  return "error";
}

void AddFinding(std::vector<Finding>& findings, const FindingCode& code, std::string text,
                std::vector<int64_t> records, std::vector<int64_t> offsets) {
  findings.push_back({code.level, std::string(code.code), std::move(text), std::move(records),
                      std::move(offsets)});
}

}  // namespace tabulon::check
