// The search over all tables, warm cache, for a text that occurs in one record in 100,000:
// by default on 40 tables of 250,000 records of 120 bytes (1.2 GB), with BENCH_LARGE=1 on
// 300 tables of 277,778 records (10 GB), made once in the benchmark tables' directory and
// kept. Beside it, in the same run: `cat` of the same files, ripgrep (`rg -c -i -F -a`) on
// the directory with one thread and with all of them, and plain sequential reads in 4 KiB
// and in 1 MiB pieces; its peak memory; and a change of field values over 1,000,000
// records.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "dbf/format.h"
#include "dbf/table.h"
#include "dbf/undo.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "query/field_usage.h"
#include "query/search_all.h"
#include "support/child_process.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

namespace tabulon::bench {
namespace {

constexpr int64_t RareEvery = 100'000;
constexpr const char* RareText = "QUIXOTIC";
// Raised whenever the tables' contents change, so that kept tables are made again.
constexpr const char* TableStamp = "1";

struct Shape {
  int tables;
  int64_t recordsPerTable;
};
constexpr Shape Default{40, 250'000};
constexpr Shape Large{300, 277'778};

// NAME holds "Don Quixotic" in one record in 100,000; the IDs run on from table to table.
void WriteTable(const std::string& path, int table, int64_t records) {
  WriteCustomerTable(path, records, table * records + 1, [](int64_t id) {
    return id % RareEvery == 4321 ? "Don Quixotic" : "John Doe " + std::to_string(id);
  });
}

class AllTables {
 public:
  explicit AllTables(Shape shape)
      : path_(TableDirectory() + "/all-" + std::to_string(shape.tables)), directory_(path_ + "/") {
    const int64_t tableBytes = CustomerLayout().headerLength() + shape.recordsPerTable * 120 + 1;
    for (int t = 0; t < shape.tables; ++t) {
      char name[16];
      std::snprintf(name, sizeof name, "T%03d.DBF", t);
      names_.push_back(name);
      paths_.push_back(directory_ + name);
      bytes_ += tableBytes;
    }
    // the stamp lies beside the directory, where ripgrep does not read it
    const std::string stamp = path_ + ".ok";
    std::string text;
    std::ifstream kept(stamp);
    if (std::getline(kept, text) && text == TableStamp) return;
    std::filesystem::remove(stamp);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    for (int t = 0; t < shape.tables; ++t)
      WriteTable(paths_[static_cast<size_t>(t)], t, shape.recordsPerTable);
    std::ofstream(stamp) << TableStamp << "\n";
  }
  const std::string& directory() const { return directory_; }
  const std::string& path() const { return path_; }
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<std::string>& paths() const { return paths_; }
  int64_t bytes() const { return bytes_; }

 private:
  std::string path_;
  std::string directory_;
  std::vector<std::string> names_;
  std::vector<std::string> paths_;
  int64_t bytes_ = 0;
};

AllTables& Tabled() {
  static AllTables tables(LargeRun() ? Large : Default);
  return tables;
}

// Every file read from start to end in pieces of `piece` bytes, one buffer.
int64_t ReadAll(const AllTables& tables, size_t piece) {
  std::vector<char> buffer(piece);
  int64_t total = 0;
  for (const std::string& name : tables.names()) {
    const int fd = open((tables.directory() + name).c_str(), O_RDONLY);
    if (fd < 0) continue;
    ssize_t got;
    while ((got = read(fd, buffer.data(), piece)) > 0) total += got;
    close(fd);
  }
  return total;
}

struct Rig {
  platform::HeadlessConsole console;
  platform::FakeClock clock;
  ui::Ui ui{console, clock};
  platform::Files files;
};

size_t SearchAll(const AllTables& tables) {
  Rig rig;
  return query::ScanAllTables({.ui = rig.ui,
                               .files = rig.files,
                               .directory = tables.directory(),
                               .fileNames = tables.names()},
                              RareText)
      .hits.size();
}

constexpr const char* ChildVariable = "TABULON_BENCH_SEARCH_ALL_IN";

// The search alone in a process of its own, which the benchmark starts to measure the
// peak memory of a search and nothing else: run before main when the variable names the
// tables' directory. Prints the hits and the process's peak resident memory.
[[maybe_unused]] const bool searchChild = [] {
  const char* directory = std::getenv(ChildVariable);
  if (directory == nullptr) return false;
  std::vector<std::string> names;
  platform::Files files;
  for (const auto& entry :
       files.List(directory, "*.DBF").value_or(std::vector<platform::DirectoryEntry>{}))
    names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  Rig rig;
  const std::string prefix = std::string(directory) + "/";
  const size_t hits =
      query::ScanAllTables(
          {.ui = rig.ui, .files = rig.files, .directory = prefix, .fileNames = names}, RareText)
          .hits.size();
  std::printf("%zu %ld\n", hits, StatusKb("VmHWM:"));
  std::fflush(stdout);
  _exit(0);
}();

// The peak resident memory, in KiB, of this program started to search the directory
// and do nothing else; -1 when it could not be had.
long SearchProcessPeakKb(const std::string& directory) {
  const testing::ChildRun run = testing::RunChild(
      {"/proc/self/exe"},
      {.environment = {std::string(ChildVariable) + "=" + directory}, .timeoutSeconds = 0});
  size_t hits = 0;
  long peak = -1;
  if (run.status != 0 || std::sscanf(run.out.c_str(), "%zu %ld", &hits, &peak) != 2) return -1;
  return peak;
}

// Ours beside ripgrep and the plain reads, best of a few warm runs each.
void SearchAllTables(benchmark::State& state) {
  AllTables& tables = Tabled();
  ReadAll(tables, size_t{1} << 20);  // warm the cache
  const std::optional<std::string> rg = OnPath("rg");
  size_t hits = 0;
  double ours = 0, cat = 0, read4k = 0, read1m = 0, rg1 = 0, rgAll = 0;
  long rssBefore = 0, rssAfter = 0;
  std::string rgOutput;
  for (auto _ : state) {
    rssBefore = MaxRssKb();
    ours = BestSeconds(5, [&] { hits = SearchAll(tables); });
    rssAfter = MaxRssKb();
    cat = CatSeconds(tables.paths(), 5);
    read4k = BestSeconds(3, [&] { benchmark::DoNotOptimize(ReadAll(tables, 4096)); });
    read1m = BestSeconds(5, [&] { benchmark::DoNotOptimize(ReadAll(tables, size_t{1} << 20)); });
    if (rg) {
      const auto run = [&](const std::string& jobs) {
        // ripgrep ends with 1 when it found nothing
        const testing::ChildRun found = testing::RunChild(
            {*rg, "-c", "-i", "-F", "-a", jobs, RareText, tables.path()}, {.timeoutSeconds = 0});
        rgOutput = found.status == 0 || found.status == 1 ? found.out : "";
      };
      rg1 = BestSeconds(3, [&] { run("-j1"); });
      rgAll = BestSeconds(3, [&] {
        run("-j" + std::to_string(std::max(1u, std::thread::hardware_concurrency())));
      });
    }
  }
  // ripgrep counts lines holding the text; with no line ends in the tables, one per file
  // that holds it
  int rgFiles = 0;
  for (size_t at = rgOutput.find(':'); at != std::string::npos; at = rgOutput.find(':', at + 1))
    ++rgFiles;
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["tabulon_ms"] = ours * 1000;
  state.counters["read_4k_ms"] = read4k * 1000;
  state.counters["read_1m_ms"] = read1m * 1000;
  state.counters["cat_ms"] = cat * 1000;
  state.counters["tabulon_over_cat"] = cat > 0 ? ours / cat : 0;
  state.counters["tabulon_over_read_1m"] = read1m > 0 ? ours / read1m : 0;
  state.counters["tables"] = static_cast<double>(tables.names().size());
  state.counters["GB"] = static_cast<double>(tables.bytes()) / 1e9;
  state.counters["GB_per_s"] = ours > 0 ? static_cast<double>(tables.bytes()) / 1e9 / ours : 0;
  state.counters["peak_rss_growth_kb"] = static_cast<double>(rssAfter - rssBefore);
  // the program's own footprint, searching no table, beside the same searching them all
  testing::TempDir none("tabulon-bench-no-tables");
  state.counters["idle_process_peak_kb"] = static_cast<double>(SearchProcessPeakKb(none.path()));
  state.counters["search_process_peak_kb"] =
      static_cast<double>(SearchProcessPeakKb(tables.path()));
  if (!rg) {
    state.SkipWithError("ripgrep is not installed (Debian package ripgrep)");
    return;
  }
  state.counters["rg_files_found"] = rgFiles;
  state.counters["rg_j1_ms"] = rg1 * 1000;
  state.counters["rg_all_ms"] = rgAll * 1000;
  state.counters["rg_all_over_tabulon"] = ours > 0 ? rgAll / ours : 0;
  state.counters["rg_j1_over_tabulon"] = ours > 0 ? rg1 / ours : 0;
}

// A value written into NAME of 1,000,000 records, one in a hundred of which does not
// hold it yet, as F3 writes it: the record pass in change mode.
void SearchAllFieldChange(benchmark::State& state) {
  testing::TempDir dir("tabulon-bench-change");
  const std::string path = dir / "C.DBF";
  constexpr int64_t Records = 1'000'000;
  const testing::TableBuilder layout = CustomerLayout();
  Rig rig;
  int64_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      testing::TableWriter writer(path, layout);
      std::string block;
      for (int64_t n = 1; n <= Records; ++n) {
        block += layout.RecordBytes({std::to_string(n), n % 100 == 0 ? "Old Name" : "New Name"});
        if (block.size() >= (size_t{1} << 20)) {
          writer.AppendRecords(block);
          block.clear();
        }
      }
      writer.AppendRecords(block);
      writer.Finish();
    }
    dbf::Table table;
    table.path = path;
    std::optional<platform::File> file = rig.files.Open(path, platform::OpenMode::ReadWrite);
    if (!file || dbf::ReadTableHead(*file, table) != dbf::HeadResult::Ok) {
      state.SkipWithError("the table could not be loaded");
      return;
    }
    dbf::ComputeLayout(table);
    table.handle = std::move(*file);
    dbf::UndoJournal undo;
    state.ResumeTiming();
    written = query::ChangeFieldValues(rig.ui, table, 2, "New Name", undo).written;
  }
  state.counters["records_written"] = static_cast<double>(written);
  state.counters["records_per_s"] = benchmark::Counter(
      static_cast<double>(Records), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(SearchAllTables)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchAllFieldChange)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabulon::bench
