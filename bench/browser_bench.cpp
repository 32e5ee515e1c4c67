// What the Record browser costs on a large table, run headless on the real code paths:
// the time of End, Home and PgDn on 10,000,000 records, the cells that change on the
// screen (and so the bytes sent to a terminal) for Tab and PgDn, and peak memory.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/record_browser.h"
#include "dbf/format.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/key_codes.h"
#include "shell/session.h"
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
  explicit LargeTableFile(int64_t records) {
    char pattern[] = "/tmp/tabulon-bench-browser-XXXXXX";
    directory_ = ::mkdtemp(pattern);
    path_ = directory_ + "/BIG.DBF";
    std::string header(65, '\0');
    header[0] = 0x03;
    header[1] = 126;
    header[2] = 12;
    header[3] = 22;
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
    header[8] = 65;  // header length: 32 + one descriptor + 0x0D
    header[10] = 8;  // record length: flag + 7
    header.replace(32, 4, "NAME");
    header[43] = 'C';
    header[48] = 7;
    header[64] = 0x0D;
    std::ofstream out(path_, std::ios::binary);
    out << header;
    constexpr int64_t Chunk = 1 << 16;
    std::string block;
    for (int64_t first = 1; first <= records; first += Chunk) {
      block.clear();
      for (int64_t n = first; n < first + Chunk && n <= records; ++n) {
        char record[9];
        std::snprintf(record, sizeof record, " %07lld", static_cast<long long>(n % 10'000'000));
        block.append(record, 8);
      }
      out << block;
    }
  }
  ~LargeTableFile() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string directory_;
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
  platform::RecordingProcesses processes;
  shell::Session session(ui, files, processes);
  session.table.path = path;
  if (auto file = files.Open(path, platform::OpenMode::Read)) {
    dbf::ReadTableHead(*file, session.table);
    dbf::ComputeLayout(session.table);
  }
  session.browser.fieldView = fieldView;
  browser::RunBrowser(session);
  // The first wait shows the first screen; each later one follows one key.
  return {console.changedCells, console.waits - 1};
}

const LargeTableFile& Large() {
  static LargeTableFile file(LargeTable);
  return file;
}

void Keys(benchmark::State& state, bool fieldView, const std::vector<int>& pattern, int repeat) {
  std::vector<int> keys;
  for (int i = 0; i < repeat; ++i) keys.insert(keys.end(), pattern.begin(), pattern.end());
  Run last;
  for (auto _ : state) last = Browse(Large().path(), fieldView, keys);
  const double perRun = static_cast<double>(keys.size());
  state.counters["s_per_key"] = benchmark::Counter(
      perRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["cells_per_key"] = static_cast<double>(last.changedCells) / perRun;
  state.counters["bytes_per_key"] = static_cast<double>(last.changedCells) * BytesPerCell / perRun;
}

void BrowserListEndHome(benchmark::State& state) {
  Keys(state, false, {KeyEnd, KeyHome}, 200);
}
void BrowserListPageDown(benchmark::State& state) {
  Keys(state, false, {KeyPgDn}, 400);
}
void BrowserFieldEndHome(benchmark::State& state) {
  Keys(state, true, {KeyEnd, KeyHome}, 200);
}
void BrowserFieldPageDown(benchmark::State& state) {
  Keys(state, true, {KeyPgDn}, 400);
}
void BrowserListTab(benchmark::State& state) {
  Keys(state, false, {KeyTab}, 400);
}

long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Peak memory after browsing a small table and then the large one: the browser holds one
// record and one screen, whatever the table's size. (The peak only grows, so the small
// table is browsed first.)
void BrowserPeakMemory(benchmark::State& state) {
  LargeTableFile small(SmallTable);
  std::vector<int> keys;
  for (int i = 0; i < 100; ++i) keys.insert(keys.end(), {KeyPgDn, KeyEnd, KeyHome});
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
