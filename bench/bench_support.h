#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/table_builder.h"

namespace tabulon::bench {

// The program's path in the first directory of PATH (or /usr/bin:/bin when PATH is not
// set) that holds it as an executable; nullopt when none does.
std::optional<std::string> OnPath(const std::string& program);

enum class ChildOutput {
  Inherit,  // the child writes where this process does
  Discard,  // standard output and standard error to /dev/null
  Capture,  // standard output kept in ChildExit::output
};

struct ChildExit {
  int code = 0;
  // The child's peak resident memory in KiB. The spawned child shares this process's
  // memory until its exec, which keeps the higher of the two peaks: a figure near this
  // process's own size means "no more than that".
  long peakRssKb = 0;
  std::string output;
};

// Runs argv[0] (looked up on PATH when it holds no slash) with the rest as its arguments,
// in this process's environment with extraEnvironment ("NAME=value") added; nullopt when
// it could not be started or did not exit by itself.
std::optional<ChildExit> RunChild(const std::vector<std::string>& argv, ChildOutput output,
                                  const std::vector<std::string>& extraEnvironment = {});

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

// 7 fields, records of 1 + 8 + 30 + 20 + 30 + 10 + 13 + 8 = 120 bytes: ID, NAME, CITY,
// STREET, ZIP, AMOUNT, ORDERED.
testing::TableBuilder CustomerLayout();

// A table of CustomerLayout with the records; record n (from 1) has the ID firstId - 1 + n
// and the NAME nameOf gives for that ID, with the AMOUNT and ORDERED date following n.
void WriteCustomerTable(const std::string& path, int64_t records, int64_t firstId,
                        const std::function<std::string(int64_t id)>& nameOf);

}  // namespace tabulon::bench
