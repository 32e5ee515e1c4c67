// The File list's copy (F3) of a 120 MB table against cp, both timed in the same run on
// the same file system: each iteration copies the table once with each, onto a target
// that does not exist yet, and reports both times and their ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "shell/file_operations.h"
#include "shell/session.h"
#include "support/child_process.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

namespace tabulon::bench {
namespace {

constexpr int64_t TableBytes = 120'000'000;
constexpr int RecordLength = 200;

// A table of one C field of 199 bytes, each record holding its number.
std::string WriteTable(const testing::TempDir& dir) {
  const std::string path = dir / "BIG.DBF";
  testing::TableWriter writer(path,
                              testing::TableBuilder().AddField("TEXT", 'C', RecordLength - 1));
  std::string block;
  const int64_t records = TableBytes / RecordLength;
  for (int64_t n = 1; n <= records; ++n) {
    char record[RecordLength + 1];
    std::snprintf(record, sizeof record, " %-199lld", static_cast<long long>(n));
    block.append(record, RecordLength);
    if (block.size() >= (1 << 20) || n == records) {
      writer.AppendRecords(block);
      block.clear();
    }
  }
  writer.Finish();
  return path;
}

bool RunCp(const std::string& source, const std::string& target) {
  return testing::RunChild({"cp", source, target},
                           {.output = testing::ChildOutput::Inherit, .timeoutSeconds = 0})
             .status == 0;
}

void BM_CopyAgainstCp(benchmark::State& state) {
  testing::TempDir dir("tabulon-bench-copy");
  const std::string source = WriteTable(dir);
  const std::string ours = dir / "OURS.DBF";
  const std::string theirs = dir / "CP.DBF";

  platform::HeadlessConsole console;
  platform::FakeClock clock;
  ui::Ui ui(console, clock);
  platform::Files files;
  platform::RecordingProcesses processes;
  platform::RecordingPrinter printer;
  shell::Session session(ui, files, processes, printer);

  double oursTotal = 0;
  double cpTotal = 0;
  for (auto _ : state) {
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);
    bool copied = false;
    const double a = Seconds([&] { copied = shell::CopyFileConfirmed(session, source, ours); });
    bool cpCopied = false;
    const double b = Seconds([&] { cpCopied = RunCp(source, theirs); });
    if (!copied || !cpCopied) {
      state.SkipWithError("a copy failed");
      break;
    }
    oursTotal += a;
    cpTotal += b;
    state.SetIterationTime(a);
  }
  const double n = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * TableBytes);
  state.counters["tabulon_ms"] = oursTotal / n * 1000;
  state.counters["cp_ms"] = cpTotal / n * 1000;
  state.counters["ratio"] = cpTotal > 0 ? oursTotal / cpTotal : 0;
}
BENCHMARK(BM_CopyAgainstCp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tabulon::bench
