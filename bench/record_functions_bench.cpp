// The record functions on 1,000,000 records of 120 bytes (7 fields, every 10th record
// deleted), run headless on the real code paths with a warm cache: pack, insert at record
// 2, eradicate at record 2, the peak memory of each, and pack beside ogrinfo's REPACK of
// the same table where ogrinfo is installed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "browser/record_browser.h"
#include "dbf/format.h"
#include "dbf/undo.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/key_codes.h"
#include "support/child_process.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

namespace tabulon::bench {
namespace {

constexpr int Records = 1'000'000;
constexpr int RecordLength = 120;

class Tables {
 public:
  Tables() : dir_("tabulon-bench-recfn"), master_(dir_ / "master.dbf"), table_(dir_ / "t.dbf") {
    testing::TableBuilder layout;
    layout.Date(126, 12, 22).AddField("ID", 'C', 10).AddField("NAME", 'C', 40);
    layout.AddField("CITY", 'C', 20).AddField("AMOUNT", 'N', 12, 2).AddField("DUE", 'D', 8);
    layout.AddField("PAID", 'L', 1).AddField("NOTE", 'C', 28).EndMarker();
    testing::TableWriter writer(master_, layout);
    std::string block;
    for (int n = 1; n <= Records; ++n) {
      char record[RecordLength + 1];
      std::snprintf(record, sizeof record, "%c%-10d%-40s%-20s%12s%8s%c%-28s",
                    n % 10 == 0 ? '*' : ' ', n, "SOMEBODY OR OTHER", "SOMEWHERE", "1234.50",
                    "19940305", 'T', "NOTHING");
      block.append(record, RecordLength);
      if (block.size() >= (1u << 20) || n == Records) {
        writer.AppendRecords(block);
        block.clear();
      }
    }
    writer.Finish();
  }
  // A fresh copy of the table, read once so that its pages are in the cache.
  const std::string& Fresh() {
    std::filesystem::copy_file(master_, table_, std::filesystem::copy_options::overwrite_existing);
    std::ifstream in(table_, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
    return table_;
  }

 private:
  testing::TempDir dir_;
  std::string master_;
  std::string table_;
};

Tables& SharedTables() {
  static Tables tables;
  return tables;
}

// F5, the function's letter and Esc in the browser on the table, the browser at record;
// returns the record count afterwards.
int64_t RunFunction(const std::string& path, char letter, int64_t record) {
  platform::Files files;
  dbf::Table table;
  table.path = path;
  {
    std::optional<platform::File> file = files.Open(path, platform::OpenMode::Read);
    if (!file || dbf::ReadTableHead(*file, table) != dbf::HeadResult::Ok) std::abort();
  }
  dbf::ComputeLayout(table);
  platform::HeadlessConsole console({KeyF5, letter, KeyEsc});
  platform::FakeClock clock;
  ui::Ui ui(console, clock);
  browser::BrowserState browserState;
  std::string searchText;
  dbf::UndoJournal undo;
  std::string clipboard;
  platform::RecordingPrinter printer;
  browser::RunBrowser({.shared = {.ui = ui,
                                  .files = files,
                                  .printer = printer,
                                  .state = browserState,
                                  .searchText = searchText,
                                  .undo = undo,
                                  .recordClipboard = clipboard},
                       .table = table},
                      {.startRecord = record});
  if (!clock.Texts().empty()) std::abort();
  return table.header.recordCount();
}

// Makes VmHWM, the peak resident size, start again from the size now (Linux).
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void Function(benchmark::State& state, char letter, int64_t record, int64_t countAfter) {
  Tables& tables = SharedTables();
  long peak = 0;
  long before = 0;
  for (auto _ : state) {
    const std::string& path = tables.Fresh();
    ResetPeak();
    before = std::max(before, StatusKb("VmRSS:"));
    int64_t count = 0;
    state.SetIterationTime(Seconds([&] { count = RunFunction(path, letter, record); }));
    peak = std::max(peak, StatusKb("VmHWM:"));
    if (count != countAfter) {
      state.SkipWithError("the record count is not what the function gives");
      return;
    }
  }
  // the whole process: the benchmark's own memory, then the peak during the function
  state.counters["rss_before_kb"] = static_cast<double>(before);
  state.counters["peak_rss_kb"] = static_cast<double>(peak);
}

void RecordFunctionsPack(benchmark::State& state) {
  Function(state, 'K', 1, Records - Records / 10);
}
void RecordFunctionsInsertAtRecord2(benchmark::State& state) {
  Function(state, 'I', 2, Records + 1);
}
void RecordFunctionsEradicateAtRecord2(benchmark::State& state) {
  Function(state, 'E', 2, Records - 1);
}

// ogrinfo t.dbf -sql "REPACK t", its output thrown away; false when it failed.
bool OgrRepack(const std::string& path) {
  return testing::RunChild({"ogrinfo", path, "-sql", "REPACK t"},
                           {.output = testing::ChildOutput::Discard, .timeoutSeconds = 0})
             .status == 0;
}

// Pack and ogrinfo's REPACK on fresh copies of the same table, side by side.
void RecordFunctionsPackBesideOgrinfo(benchmark::State& state) {
  if (!OnPath("ogrinfo")) {
    state.SkipWithError("ogrinfo is not installed (package gdal-bin)");
    return;
  }
  Tables& tables = SharedTables();
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    const std::string& copy = tables.Fresh();
    ours += Seconds([&] { RunFunction(copy, 'K', 1); });
    const std::string& path = tables.Fresh();
    bool repacked = false;
    const double repack = Seconds([&] { repacked = OgrRepack(path); });
    if (!repacked) {
      state.SkipWithError("ogrinfo failed");
      return;
    }
    theirs += repack;
    state.SetIterationTime(repack);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["tabulon_pack_s"] = ours / runs;
  state.counters["ogrinfo_repack_s"] = theirs / runs;
  state.counters["ratio"] = theirs / ours;
}

BENCHMARK(RecordFunctionsPack)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RecordFunctionsInsertAtRecord2)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RecordFunctionsEradicateAtRecord2)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RecordFunctionsPackBesideOgrinfo)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabulon::bench
