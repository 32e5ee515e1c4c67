/*
 * Builds findings from their codes and joins the tallies of several workers into one.
 */
#include "check/findings.h"

#include <algorithm>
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
  // Reached only by a value outside the three levels, which then counts as an error.
  return "error";
}

void AddFinding(std::vector<Finding>& findings, const FindingCode& code, std::string text,
                std::vector<int64_t> records, std::vector<int64_t> offsets) {
  findings.push_back({code.level, std::string(code.code), std::move(text), std::move(records),
                      std::move(offsets)});
}

// Record and offset are sorted as pairs so that they stay together. Records 3 and 9 merged with 5
// give 3, 5, 9; beyond FirstRecords the highest are dropped, while count keeps the full sum.
void Tally::Merge(const Tally& other) {
  count += other.count;
  std::vector<std::pair<int64_t, int64_t>> both;
  for (size_t i = 0; i < records.size(); ++i) both.emplace_back(records[i], offsets[i]);
  for (size_t i = 0; i < other.records.size(); ++i)
    both.emplace_back(other.records[i], other.offsets[i]);
  std::sort(both.begin(), both.end());
  if (both.size() > FirstRecords) both.resize(FirstRecords);
  records.clear();
  offsets.clear();
  for (const auto& [record, offset] : both) {
    records.push_back(record);
    offsets.push_back(offset);
  }
}

}  // namespace tabulon::check
