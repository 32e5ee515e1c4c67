#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dbf/table.h"
#include "dbf/undo.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "support/table_builder.h"
#include "ui/ui.h"

namespace tabulon::bench {

// The program's path in the first directory of PATH (or /usr/bin:/bin when PATH is not
// set) that holds it as an executable; nullopt when none does.
std::optional<std::string> OnPath(const std::string& program);

// This process's peak resident memory so far, in KiB (getrusage).
long MaxRssKb();
// A "Vm...:" line of /proc/self/status in KiB, key with its colon; -1 when not there.
long StatusKb(const std::string& key);

template <typename F>
double Seconds(F&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of the runs, in seconds.
template <typename F>
double BestSeconds(int runs, F&& run) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(run));
  return best;
}

// BENCH_LARGE=1: the large tables too.
bool LargeRun();
// Where the benchmark tables are made once and kept for the next run:
// $TMPDIR/tabulon-bench-tables, or /tmp/tabulon-bench-tables.
std::string TableDirectory();
// `cat` of the files to /dev/null, the fastest of the runs, in seconds; 0 without cat.
double CatSeconds(const std::vector<std::string>& paths, int runs);

// A table loaded as the browser holds it, its handle open for writing, with a headless
// kit and an undo journal; ok is false when it could not be loaded.
struct LoadedTable {
  explicit LoadedTable(const std::string& path);
  platform::HeadlessConsole console;
  platform::FakeClock clock;
  ui::Ui ui{console, clock};
  platform::Files files;
  dbf::Table table;
  dbf::UndoJournal undo;
  bool ok = false;
};

// 7 fields, records of 1 + 8 + 30 + 20 + 30 + 10 + 13 + 8 = 120 bytes: ID, NAME, CITY,
// STREET, ZIP, AMOUNT, ORDERED.
testing::TableBuilder CustomerLayout();

// A table of CustomerLayout with the records; record n (from 1) has the ID firstId - 1 + n
// and the NAME nameOf gives for that ID, with the AMOUNT and ORDERED date following n.
void WriteCustomerTable(const std::string& path, int64_t records, int64_t firstId,
                        const std::function<std::string(int64_t id)>& nameOf);

}  // namespace tabulon::bench
