// What tabulon-check costs: a table of about 1 GiB against cat over the same file (warm
// cache, both as child programs writing to /dev/null), with the checker's peak memory,
// and a directory of 300 small tables.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "support/child_process.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::bench {
namespace {

constexpr int64_t BigTableBytes = int64_t{1} << 30;

// Runs a program with its output to /dev/null; the child's peak memory in KiB (near this
// process's own size, about 4 MiB, it means "no more than that"), or -1 when it did not
// run or did not exit with 0 or 1 (findings).
long RunQuietly(const std::vector<std::string>& argv) {
  const testing::ChildRun run =
      testing::RunChild(argv, {.output = testing::ChildOutput::Discard, .timeoutSeconds = 0});
  return run.status == 0 || run.status == 1 ? run.peakRssKb() : -1;
}

// Records of 64 bytes with values of every checked kind: C 30, N 10, N 12.2, D 8, L 1, C 2.
testing::TableBuilder Layout() {
  testing::TableBuilder layout;
  layout.Date(126, 12, 22).AddField("NAME", 'C', 30).AddField("QTY", 'N', 10);
  layout.AddField("PRICE", 'N', 12, 2).AddField("DUE", 'D', 8).AddField("PAID", 'L', 1);
  layout.AddField("CODE", 'C', 2).EndMarker();
  return layout;
}

// The big table, written once for the run in a temporary directory removed at exit.
class BigTable {
 public:
  BigTable() : dir_("tabulon-bench-check"), path_(dir_ / "BIG.DBF") {
    const testing::TableBuilder layout = Layout();
    testing::TableWriter writer(path_, layout);
    std::string block;
    for (int i = 0; i < 4096; ++i) {
      const std::string n = std::to_string(i);
      block += layout.RecordBytes(
          {"Customer " + n, n, n + ".25", "19940305", i % 2 ? "T" : "F", "AB"}, i % 97 == 0);
    }
    for (int64_t written = 0; written < BigTableBytes;
         written += static_cast<int64_t>(block.size()))
      writer.AppendRecords(block);
    writer.Finish();
    RunQuietly({"/bin/cat", path_});  // warm the cache
  }
  const std::string& path() const { return path_; }

 private:
  testing::TempDir dir_;
  std::string path_;
};

BigTable& TheBigTable() {
  static BigTable table;
  return table;
}

void Run(benchmark::State& state, const std::vector<std::string>& argv, int64_t bytes) {
  long peakKiB = 0;
  for (auto _ : state) {
    const long peak = RunQuietly(argv);
    if (peak < 0) {
      state.SkipWithError("the program failed");
      return;
    }
    peakKiB = std::max(peakKiB, peak);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024;
}

void CheckBigTable(benchmark::State& state) {
  BigTable& table = TheBigTable();
  RunQuietly({TABULON_CHECK_PROGRAM, table.path()});
  Run(state, {TABULON_CHECK_PROGRAM, table.path()}, BigTableBytes);
}
BENCHMARK(CheckBigTable)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void CheckBigTableCat(benchmark::State& state) {
  BigTable& table = TheBigTable();
  Run(state, {"/bin/cat", table.path()}, BigTableBytes);
}
BENCHMARK(CheckBigTableCat)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// 300 tables of 20 records each, with an index file beside every tenth.
void Check300SmallTables(benchmark::State& state) {
  testing::TempDir dir("tabulon-bench-check-small");
  testing::TableBuilder layout = Layout();
  for (int i = 0; i < 20; ++i)
    layout.AddRecord({"Name " + std::to_string(i), "1", "2.50", "20260101", "T", "XY"});
  const std::string table = layout.Bytes();
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "T%03d", i);
    dir.Write(std::string(name) + ".DBF", table);
    if (i % 10 == 0) dir.Write(std::string(name) + ".NTX", testing::NtxWithKey("NAME"));
  }
  RunQuietly({TABULON_CHECK_PROGRAM, dir.path()});
  Run(state, {TABULON_CHECK_PROGRAM, dir.path()}, 300 * static_cast<int64_t>(table.size()));
}
BENCHMARK(Check300SmallTables)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabulon::bench
