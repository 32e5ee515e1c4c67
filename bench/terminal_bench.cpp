// What the terminal backend costs, measured on the real program run on a pseudo-terminal
// as xterm-256color: bytes sent for a bar move and for a full redraw, CPU used while it
// waits for a key, and the time to the first frame with 300 tables.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "terminal_pty.h"

#ifndef TABULON_PROGRAM
#error "TABULON_PROGRAM must name the program to measure"
#endif

namespace tabulon::bench {
namespace {

constexpr int QuietMs = 150;
constexpr int DeadlineMs = 10000;
// What xterm sends for Down and Up with the keypad in application mode, as curses sets it.
constexpr const char* Down = "\x1bOB";
constexpr const char* Up = "\x1bOA";

// A folder of tables T1001.DBF ...: one character field NAME of 10 bytes, up to six records.
class TableDirectory {
 public:
  explicit TableDirectory(int tables) : dir_("tabulon-bench") {
    for (int i = 1; i <= tables; ++i) {
      const std::vector<std::string> records(static_cast<size_t>(i % 7), "record");
      dir_.Write("T" + std::to_string(1000 + i) + ".DBF", testing::NameTable(records).Bytes());
    }
  }
  const std::string& path() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
};

PtyProgram Start(const TableDirectory& dir) {
  return PtyProgram({TABULON_PROGRAM, dir.path()},
                    {"TERM=xterm-256color", "LANG=C.UTF-8", "HOME=/tmp", "PATH=/usr/bin:/bin"});
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void TerminalBarMoveBytes(benchmark::State& state) {
  TableDirectory dir(20);
  std::vector<double> moves;
  for (auto _ : state) {
    PtyProgram program = Start(dir);
    program.ReadFrame("TABULON", QuietMs, DeadlineMs);
    for (int i = 0; i < 20; ++i) {
      program.Write(i % 2 == 0 ? Down : Up);
      moves.push_back(static_cast<double>(program.ReadUntilQuiet(QuietMs, DeadlineMs).size()));
    }
    program.Write("\x1b");
    program.Finish(0);
  }
  // a move that met the clock's tick on the list's border carries the clock's bytes too
  state.counters["median_bytes"] = Median(moves);
  state.counters["min_bytes"] = *std::min_element(moves.begin(), moves.end());
  state.counters["max_bytes"] = *std::max_element(moves.begin(), moves.end());
}
BENCHMARK(TerminalBarMoveBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

void TerminalFullRedrawBytes(benchmark::State& state) {
  TableDirectory dir(20);
  std::vector<double> redraws;
  double firstFrame = 0;
  for (auto _ : state) {
    PtyProgram program = Start(dir);
    firstFrame = static_cast<double>(program.ReadFrame("TABULON", QuietMs, DeadlineMs).size());
    for (int i = 0; i < 6; ++i) {
      // every resize redraws the whole grid
      program.Resize(i % 2 == 0 ? 100 : 80, i % 2 == 0 ? 30 : 25);
      redraws.push_back(static_cast<double>(program.ReadUntilQuiet(QuietMs, DeadlineMs).size()));
    }
    program.Write("\x1b");
    program.Finish(0);
  }
  state.counters["first_frame_bytes"] = firstFrame;
  state.counters["redraw_median_bytes"] = Median(redraws);
}
BENCHMARK(TerminalFullRedrawBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

double CpuSeconds(const struct rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU of a run that waits ten seconds for a key, less that of a run that ends at once.
void TerminalIdleCpu(benchmark::State& state) {
  TableDirectory dir(3);
  double waiting = 0;
  double quick = 0;
  for (auto _ : state) {
    {
      PtyProgram program = Start(dir);
      program.ReadFrame("TABULON", QuietMs, DeadlineMs);
      program.Write("\x1b");
      quick = CpuSeconds(program.Finish(0));
    }
    PtyProgram program = Start(dir);
    program.ReadFrame("TABULON", QuietMs, DeadlineMs);
    // ten seconds of waiting, the clock on the list's border ticking
    program.ReadUntilQuiet(10000, 10000);
    program.Write("\x1b");
    waiting = CpuSeconds(program.Finish(0));
  }
  state.counters["idle_10s_cpu_s"] = std::max(0.0, waiting - quick);
  state.counters["run_with_10s_wait_cpu_s"] = waiting;
  state.counters["run_without_wait_cpu_s"] = quick;
}
BENCHMARK(TerminalIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

void TerminalFirstFrame300Tables(benchmark::State& state) {
  TableDirectory dir(300);
  double bytes = 0;
  for (auto _ : state) {
    double lastByteMs = 0;
    PtyProgram program = Start(dir);
    bytes =
        static_cast<double>(program.ReadFrame("TABULON", QuietMs, DeadlineMs, &lastByteMs).size());
    state.SetIterationTime(lastByteMs / 1000.0);
    program.Write("\x1b");
    program.Finish(0);
  }
  state.counters["first_frame_bytes"] = bytes;
}
BENCHMARK(TerminalFirstFrame300Tables)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Bytes sent for Tab between two cells of the list view and for PgDn and PgUp there, on
// the bundled orders table (36 records).
void TerminalBrowserKeyBytes(benchmark::State& state) {
  std::vector<double> tabs, pages;
  for (auto _ : state) {
    PtyProgram program({TABULON_PROGRAM, TABULON_SOURCE_DIR "/examples/ORDERS.DBF"},
                       {"TERM=xterm-256color", "LANG=C.UTF-8", "HOME=/tmp", "PATH=/usr/bin:/bin"});
    program.ReadFrame("Updated:", QuietMs, DeadlineMs);
    program.Write("\r");  // the first field line: the browser's field view
    program.ReadFrame("Search:", QuietMs, DeadlineMs);
    program.Write("\x1bOR");  // F3: the list view
    program.ReadUntilQuiet(QuietMs, DeadlineMs);
    for (int i = 0; i < 20; ++i) {
      program.Write("\t");
      tabs.push_back(static_cast<double>(program.ReadUntilQuiet(QuietMs, DeadlineMs).size()));
    }
    for (int i = 0; i < 10; ++i) {
      program.Write(i % 2 == 0 ? "\x1b[6~" : "\x1b[5~");
      pages.push_back(static_cast<double>(program.ReadUntilQuiet(QuietMs, DeadlineMs).size()));
    }
    program.Write("\x1b");
    program.ReadUntilQuiet(QuietMs, DeadlineMs);
    program.Write("\x1b");
    program.Finish(0);
  }
  state.counters["tab_median_bytes"] = Median(tabs);
  state.counters["tab_max_bytes"] = *std::max_element(tabs.begin(), tabs.end());
  state.counters["page_median_bytes"] = Median(pages);
}
BENCHMARK(TerminalBrowserKeyBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabulon::bench
