// The search over all tables on 40 tables of 250,000 records of 120 bytes (1.2 GB), warm
// cache, for a text that occurs in one record in 100,000, beside ripgrep on the same
// directory with one thread and with all of them, and beside plain sequential reads of
// the same files in 4 KiB and in 1 MiB pieces; its peak memory; and a change of field
// values over 1,000,000 records.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dbf/format.h"
#include "dbf/table.h"
#include "dbf/undo.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "query/field_usage.h"
#include "query/search_all.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

extern char** environ;

namespace tabulon::bench {
namespace {

constexpr int Tables = 40;
constexpr int64_t RecordsPerTable = 250'000;
constexpr int64_t RareEvery = 100'000;
constexpr const char* RareText = "QUIXOTIC";

testing::TableBuilder Layout() {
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

// 7 fields, records of 1 + 8 + 30 + 20 + 30 + 10 + 13 + 8 = 120 bytes; NAME holds
// "Don Quixotic" in one record in 100,000.
void WriteTable(const std::string& path, int table) {
  testing::TableWriter writer(path, Layout());
  constexpr int64_t Chunk = 1 << 14;
  std::string block;
  char record[121];
  for (int64_t first = 1; first <= RecordsPerTable; first += Chunk) {
    block.clear();
    for (int64_t n = first; n < first + Chunk && n <= RecordsPerTable; ++n) {
      const int64_t id = table * RecordsPerTable + n;
      const std::string name =
          id % RareEvery == 4321 ? "Don Quixotic" : "John Doe " + std::to_string(id);
      std::snprintf(record, sizeof record, " %8lld%-30s%-20s%-30s%-10s%13.2f%08lld",
                    static_cast<long long>(id), name.c_str(), "Springfield", "12 Main Street",
                    "12345", static_cast<double>(n % 100000) / 100.0,
                    static_cast<long long>(20260101 + n % 28));
      block.append(record, 120);
    }
    writer.AppendRecords(block);
  }
  writer.Finish();
}

class AllTables {
 public:
  AllTables() : dir_("tabulon-bench-search-all") {
    for (int t = 0; t < Tables; ++t) {
      char name[16];
      std::snprintf(name, sizeof name, "T%02d.DBF", t);
      names_.push_back(name);
      WriteTable(dir_ / name, t);
    }
    directory_ = dir_.path() + "/";
  }
  const std::string& directory() const { return directory_; }
  const std::string& path() const { return dir_.path(); }
  const std::vector<std::string>& names() const { return names_; }

 private:
  testing::TempDir dir_;
  std::string directory_;
  std::vector<std::string> names_;
};

AllTables& Tabled() {
  static AllTables tables;
  return tables;
}

long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

template <typename F>
double BestSeconds(int runs, F&& run) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

std::optional<std::string> OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(':', start), list.size());
    const std::string candidate = list.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// Runs the program, its output kept; it may end with 0 or 1 (ripgrep: found, none found).
std::optional<std::string> RunChild(const std::string& program,
                                    const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
      output.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return std::nullopt;
  return output;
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
  return query::ScanAllTables({rig.ui, rig.files, tables.directory(), tables.names()}, RareText)
      .hits.size();
}

constexpr const char* ChildVariable = "TABULON_BENCH_SEARCH_ALL_IN";

// The high-water mark of this process's resident memory (VmHWM), in KiB.
long PeakResidentKb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long peak = -1;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) break;
  std::fclose(status);
  return peak;
}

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
      query::ScanAllTables({rig.ui, rig.files, prefix, names}, RareText).hits.size();
  std::printf("%zu %ld\n", hits, PeakResidentKb());
  std::fflush(stdout);
  _exit(0);
}();

// The peak resident memory, in KiB, of this program started to search the directory
// and do nothing else; -1 when it could not be had.
long SearchProcessPeakKb(const std::string& directory) {
  const std::string self = "/proc/self/exe";
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable)
    environment.push_back(*variable);
  environment.push_back(std::string(ChildVariable) + "=" + directory);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>(self.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string output;
  char buffer[256];
  ssize_t n;
  while (spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  size_t hits = 0;
  long peak = -1;
  if (!WIFEXITED(status) || std::sscanf(output.c_str(), "%zu %ld", &hits, &peak) != 2) return -1;
  return peak;
}

// Ours beside ripgrep and the plain reads, best of a few warm runs each.
void SearchAllTables(benchmark::State& state) {
  AllTables& tables = Tabled();
  ReadAll(tables, size_t{1} << 20);  // warm the cache
  const std::optional<std::string> rg = OnPath("rg");
  size_t hits = 0;
  double ours = 0, read4k = 0, read1m = 0, rg1 = 0, rgAll = 0;
  long rssBefore = 0, rssAfter = 0;
  std::string rgOutput;
  for (auto _ : state) {
    rssBefore = MaxRssKb();
    ours = BestSeconds(5, [&] { hits = SearchAll(tables); });
    rssAfter = MaxRssKb();
    read4k = BestSeconds(3, [&] { benchmark::DoNotOptimize(ReadAll(tables, 4096)); });
    read1m = BestSeconds(5, [&] { benchmark::DoNotOptimize(ReadAll(tables, size_t{1} << 20)); });
    if (rg) {
      const auto run = [&](const std::string& jobs) {
        rgOutput =
            RunChild(*rg, {"-c", "-i", "-F", "-a", jobs, RareText, tables.path()}).value_or("");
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
  state.counters["tabulon_over_read_1m"] = read1m > 0 ? ours / read1m : 0;
  state.counters["GB_per_s"] = ours > 0 ? 1.2 / ours : 0;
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
  const testing::TableBuilder layout = Layout();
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
