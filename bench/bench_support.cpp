/*
 * Gives the benchmarks their common ground: environment and program lookups, memory readings, a
 * timed cat as a baseline, and a customer table that can be written in bulk and loaded again.
 * CustomerLayout fixes the field widths that WriteCustomerTable formats by hand, so the two must
 * change together.
 */
#include "bench_support.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "dbf/format.h"
#include "support/child_process.h"

namespace tabulon::bench {

std::optional<std::string> OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    // At the last entry find gives npos; clamping it to the size makes start pass the end and
    // stops the loop.
    const size_t end = std::min(list.find(':', start), list.size());
    const std::string candidate = list.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long StatusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

bool LargeRun() {
  const char* large = std::getenv("BENCH_LARGE");
  return large != nullptr && std::strcmp(large, "1") == 0;
}

std::string TableDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. The directory is only named here, not created.
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tabulon-bench-tables";
}

double CatSeconds(const std::vector<std::string>& paths, int runs) {
  const std::optional<std::string> cat = OnPath("cat");
  if (!cat) return 0;
  std::vector<std::string> argv = {*cat};
  argv.insert(argv.end(), paths.begin(), paths.end());
  return BestSeconds(runs, [&] {
    testing::RunChild(argv, {.output = testing::ChildOutput::Discard, .timeoutSeconds = 0});
  });
}

LoadedTable::LoadedTable(const std::string& path) {
  table.path = path;
  std::optional<platform::File> file = files.Open(path, platform::OpenMode::ReadWrite);
  // On failure ok stays false and the handle is never handed to the table, though table.path is
  // already set.
  if (!file || dbf::ReadTableHead(*file, table) != dbf::HeadResult::Ok) return;
  dbf::ComputeLayout(table);
  table.handle = std::move(*file);
  ok = true;
}

testing::TableBuilder CustomerLayout() {
  testing::TableBuilder layout;
  layout.Date(126, 12, 22)
      .AddField("ID", 'N', 8)
      .AddField("NAME", 'C', 30)
      .AddField("CITY", 'C', 20)
      .AddField("STREET", 'C', 30)
      .AddField("ZIP", 'C', 10)
      .AddField("AMOUNT", 'N', 13, 2)
      .AddField("ORDERED", 'D', 8);
  return layout;
}

void WriteCustomerTable(const std::string& path, int64_t records, int64_t firstId,
                        const std::function<std::string(int64_t id)>& nameOf) {
  testing::TableWriter writer(path, CustomerLayout());
  constexpr int64_t Chunk = 1 << 14;
  std::string block;
  // 120 bytes of record and snprintf's closing NUL, which the append leaves out.
  char record[121];
  for (int64_t first = 1; first <= records; first += Chunk) {
    block.clear();
    for (int64_t n = first; n < first + Chunk && n <= records; ++n) {
      const int64_t id = firstId - 1 + n;
      const std::string name = nameOf(id);
      // the ID field holds 8 digits; the callers' IDs stay below 100,000,000
      std::snprintf(record, sizeof record, " %8llu%-30s%-20s%-30s%-10s%13.2f%08lld",
                    static_cast<unsigned long long>(id) % 100'000'000, name.c_str(), "Springfield",
                    "12 Main Street", "12345", static_cast<double>(n % 100000) / 100.0,
                    static_cast<long long>(20260101 + n % 28));
      block.append(record, 120);
    }
    writer.AppendRecords(block);
  }
  writer.Finish();
}

}  // namespace tabulon::bench
