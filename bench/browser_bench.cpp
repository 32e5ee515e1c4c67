// What the Record browser costs on a large table, run headless on the real code paths:
// the time of End, Home and PgDn on 10,000,000 records, the cells that change on the
// screen (and so the bytes sent to a terminal) for Tab and PgDn, and peak memory.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "browser/browser_state.h"
#include "browser/record_browser.h"
#include "dbf/format.h"
#include "dbf/undo.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/key_codes.h"
#include "support/key_script.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

namespace tabulon::bench {
namespace {

constexpr int64_t LargeTable = 10'000'000;
constexpr int64_t SmallTable = 1'000;
// About what the terminal backend sends for one changed cell.
constexpr int BytesPerCell = 40;

// A table of one C field of 7 bytes (records of 8), each record holding its number, so
// that every page shows other values; 10,000,000 of them are written in under a second.
class LargeTableFile {
 public:
  explicit LargeTableFile(int64_t records)
      : dir_("tabulon-bench-browser"), path_(dir_ / "BIG.DBF") {
    testing::TableWriter writer(path_,
                                testing::TableBuilder().Date(126, 12, 22).AddField("NAME", 'C', 7));
    constexpr int64_t Chunk = 1 << 16;
    std::string block;
    for (int64_t first = 1; first <= records; first += Chunk) {
      block.clear();
      for (int64_t n = first; n < first + Chunk && n <= records; ++n) {
        char record[9];
        std::snprintf(record, sizeof record, " %07lld", static_cast<long long>(n % 10'000'000));
        block.append(record, 8);
      }
      writer.AppendRecords(block);
    }
    writer.Finish();
  }
  const std::string& path() const { return path_; }

 private:
  testing::TempDir dir_;
  std::string path_;
};

// The headless console, counting the cells that differ from one wait to the next: the
// cells a terminal is sent, since the grid is presented whenever the program waits.
class CountingConsole : public platform::HeadlessConsole {
 public:
  using HeadlessConsole::HeadlessConsole;
  void IdleWait() override {
    const auto& now = grid().bytes();
    if (seen_) {
      for (size_t i = 0; i < now.size(); i += 2)
        if (now[i] != last_[i] || now[i + 1] != last_[i + 1]) ++changedCells;
    }
    last_ = now;
    seen_ = true;
    ++waits;
    HeadlessConsole::IdleWait();
  }
  int64_t changedCells = 0;
  int64_t waits = 0;

 private:
  std::array<uint8_t, platform::GridBytes> last_{};
  bool seen_ = false;
};

struct Run {
  int64_t changedCells = 0;
  int64_t keyWaits = 0;
};

// One browser run over the table with the keys, then Esc.
Run Browse(const std::string& path, bool fieldView, const std::vector<int>& keys) {
  std::vector<int> script = keys;
  script.push_back(KeyEsc);
  CountingConsole console(script);
  platform::FakeClock clock;
  ui::Ui ui(console, clock);
  platform::Files files;
  dbf::Table table;
  table.path = path;
  if (auto file = files.Open(path, platform::OpenMode::Read)) {
    dbf::ReadTableHead(*file, table);
    dbf::ComputeLayout(table);
  }
  browser::BrowserState view;
  view.fieldView = fieldView;
  std::string searchText;
  std::string clipboard;
  platform::RecordingPrinter printer;
  dbf::UndoJournal undo;
  browser::RunBrowser({.shared = {.ui = ui,
                                  .files = files,
                                  .printer = printer,
                                  .state = view,
                                  .searchText = searchText,
                                  .undo = undo,
                                  .recordClipboard = clipboard},
                       .table = table});
  // The first wait shows the first screen; each later one follows one key.
  return {console.changedCells, console.waits - 1};
}

const LargeTableFile& Large() {
  static LargeTableFile file(LargeTable);
  return file;
}

void BrowseKeys(benchmark::State& state, bool fieldView, const std::vector<int>& pattern,
                int repeat) {
  const std::vector<int> keys = testing::Repeat(pattern, repeat);
  Run last;
  for (auto _ : state) last = Browse(Large().path(), fieldView, keys);
  const double perRun = static_cast<double>(keys.size());
  state.counters["s_per_key"] = benchmark::Counter(
      perRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["cells_per_key"] = static_cast<double>(last.changedCells) / perRun;
  state.counters["bytes_per_key"] = static_cast<double>(last.changedCells) * BytesPerCell / perRun;
}

void BrowserListEndHome(benchmark::State& state) {
  BrowseKeys(state, false, {KeyEnd, KeyHome}, 200);
}
void BrowserListPageDown(benchmark::State& state) {
  BrowseKeys(state, false, {KeyPgDn}, 400);
}
void BrowserFieldEndHome(benchmark::State& state) {
  BrowseKeys(state, true, {KeyEnd, KeyHome}, 200);
}
void BrowserFieldPageDown(benchmark::State& state) {
  BrowseKeys(state, true, {KeyPgDn}, 400);
}
void BrowserListTab(benchmark::State& state) {
  BrowseKeys(state, false, {KeyTab}, 400);
}

// Peak memory after browsing a small table and then the large one: the browser holds one
// record and one screen, whatever the table's size. (The peak only grows, so the small
// table is browsed first.)
void BrowserPeakMemory(benchmark::State& state) {
  LargeTableFile small(SmallTable);
  const std::vector<int> keys = testing::Repeat({KeyPgDn, KeyEnd, KeyHome}, 100);
  long smallKb = 0;
  long largeKb = 0;
  for (auto _ : state) {
    Browse(small.path(), false, keys);
    smallKb = MaxRssKb();
    Browse(Large().path(), false, keys);
    largeKb = MaxRssKb();
  }
  state.counters["maxrss_kb_1000_records"] = static_cast<double>(smallKb);
  state.counters["maxrss_kb_10M_records"] = static_cast<double>(largeKb);
}

BENCHMARK(BrowserPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BrowserListEndHome)->Unit(benchmark::kMillisecond);
BENCHMARK(BrowserListPageDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BrowserFieldEndHome)->Unit(benchmark::kMillisecond);
BENCHMARK(BrowserFieldPageDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BrowserListTab)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabulon::bench
