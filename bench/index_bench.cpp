// What checking and rebuilding indexes costs on a table of 1,000,000 records: an NTX, an
// NDX and a CDX index on the 30-byte NAME, each checked against the table by tabulon-check
// (beside two reads of index and table by cat) and rebuilt by tabulon-check --reindex
// --apply; and a numeric NDX on ID rebuilt by it beside libxbase64's own reindex of the
// same NDX, from its i386 build where tools/xbase64-i386 can set it up (that reindex
// crashes on character keys out of order past about 2,000 records). Every figure is of a
// child program: its wall time and peak memory.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tabulon::bench {
namespace {

constexpr int64_t Records = 1'000'000;

void PutLe16(std::string& b, size_t at, uint16_t value) {
  b[at] = static_cast<char>(value & 0xFF);
  b[at + 1] = static_cast<char>(value >> 8);
}
void PutLe32(std::string& b, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>(value >> (8 * i));
}

// Headers over empty trees, for the rebuild to fill: key NAME, 30 bytes.
std::string EmptyNtx() {
  std::string b(2048, '\0');
  b[0] = 6;
  PutLe32(b, 4, 1024);  // root page
  PutLe16(b, 12, 38);   // item size
  PutLe16(b, 14, 30);   // key length
  PutLe16(b, 18, 24);   // most items a page holds: 2 + 25 x (2 + 38) <= 1024
  PutLe16(b, 20, 12);
  b.replace(22, 4, "NAME");
  return b;
}

std::string EmptyNdx() {
  std::string b(1024, '\0');
  PutLe32(b, 0, 1);    // root block
  PutLe32(b, 4, 2);    // blocks
  PutLe16(b, 12, 30);  // key length
  PutLe16(b, 14, 12);  // keys a block holds: 4 + 12 x 40 + 4 <= 512
  PutLe16(b, 18, 40);  // key record length, on a 4-byte boundary
  b.replace(24, 4, "NAME");
  return b;
}

// A numeric NDX on ID: 8-byte doubles, 31 key records of 16 bytes a block.
std::string EmptyNumericNdx() {
  std::string b(1024, '\0');
  PutLe32(b, 0, 1);
  PutLe32(b, 4, 2);
  PutLe16(b, 12, 8);
  PutLe16(b, 14, 31);
  PutLe16(b, 16, 1);  // numeric
  PutLe16(b, 18, 16);
  b.replace(24, 2, "ID");
  return b;
}

std::string CompactHeader(uint32_t root, uint16_t keyLength, uint8_t options,
                          const std::string& expression) {
  std::string b(1024, '\0');
  PutLe32(b, 0, root);
  PutLe16(b, 12, keyLength);
  b[14] = static_cast<char>(options);
  b[15] = 1;
  PutLe16(b, 506, 1);
  PutLe16(b, 510, static_cast<uint16_t>(expression.size() + 1));
  b.replace(512, expression.size(), expression);
  return b;
}

// An empty root leaf with 3-byte entries: 16 bits of record number, 4 and 4 of counts.
std::string EmptyLeaf() {
  std::string b(512, '\0');
  PutLe16(b, 0, 3);
  PutLe32(b, 4, 0xFFFFFFFF);
  PutLe32(b, 8, 0xFFFFFFFF);
  PutLe16(b, 12, 488);
  PutLe32(b, 14, 0xFFFF);
  b[18] = b[19] = 0x0F;
  b[20] = 16;
  b[21] = b[22] = 4;
  b[23] = 3;
  return b;
}

// The directory at 0 and its leaf at 1024 naming one tag NAME, whose header is at 1536
// and its empty root leaf at 2560.
std::string EmptyCdx() {
  std::string directory = EmptyLeaf();
  PutLe16(directory, 2, 1);
  PutLe16(directory, 12, 488 - 3 - 4);
  // record 1536, no duplicate bytes, 6 trailing blanks; the key's 4 bytes at the end
  const uint32_t entry = 1536 | 0u << 16 | 6u << 20;
  for (size_t k = 0; k < 3; ++k) directory[24 + k] = static_cast<char>(entry >> (8 * k));
  directory.replace(508, 4, "NAME");
  return CompactHeader(1024, 10, 0xE0, "") + directory + CompactHeader(2560, 30, 0x60, "NAME") +
         EmptyLeaf();
}

struct Kind {
  std::string directory;  // of its own, with CUST.DBF
  std::string name;       // the index file
  std::string empty;
};

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {{"ntx", "CUST.NTX", EmptyNtx()},
                                          {"ndx", "CUST.NDX", EmptyNdx()},
                                          {"cdx", "CUST.CDX", EmptyCdx()},
                                          {"id", "CUST.NDX", EmptyNumericNdx()}};
  return kinds;
}

// The table, written once for the run, and a directory per index kind holding a link to
// it; the figures of one benchmark kept for the ratios of the next.
class Tables {
 public:
  Tables() : dir_("tabulon-bench-index") {
    const std::string table = dir_ / "CUST.DBF";
    WriteCustomerTable(table, Records, 1, [](int64_t id) {
      // names out of order, some repeated, sharing their first bytes
      return "Customer " + std::to_string((static_cast<uint64_t>(id) * 2654435761u) % 700'001);
    });
    for (const Kind& kind : Kinds()) {
      const std::string sub = DirectoryOf(kind);
      std::filesystem::create_directory(sub);
      std::filesystem::create_hard_link(table, sub + "/CUST.DBF");
    }
    std::filesystem::create_directory(dir_ / "xbase");
    std::filesystem::create_hard_link(table, dir_ / "xbase/CUST.DBF");
  }
  std::string DirectoryOf(const Kind& kind) const { return dir_ / kind.directory; }
  std::string xbaseDirectory() const { return dir_ / "xbase"; }
  std::map<std::string, double> seconds;

 private:
  testing::TempDir dir_;
};

Tables& TheTables() {
  static Tables tables;
  return tables;
}

struct Timed {
  double seconds = 0;
  long peakKiB = -1;  // -1: the program failed
};

Timed RunTimed(const std::vector<std::string>& argv, const testing::ChildOptions& options) {
  Timed timed;
  testing::ChildRun run;
  timed.seconds = Seconds([&] { run = testing::RunChild(argv, options); });
  if (run.status == 0 || run.status == 1) timed.peakKiB = run.peakRssKb();
  return timed;
}

const testing::ChildOptions Quiet{.output = testing::ChildOutput::Discard, .timeoutSeconds = 0};

void Rebuild(benchmark::State& state, const Kind& kind) {
  Tables& tables = TheTables();
  const std::string dir = tables.DirectoryOf(kind);
  long peakKiB = 0;
  double best = 1e30;
  for (auto _ : state) {
    testing::WriteFileBytes(dir + "/" + kind.name, kind.empty);
    std::filesystem::remove(dir + "/" + kind.name + ".BAK");
    const Timed timed =
        RunTimed({TABULON_CHECK_PROGRAM, "--reindex", "--apply", dir + "/CUST.DBF"}, Quiet);
    if (timed.peakKiB < 0) {
      state.SkipWithError("tabulon-check --reindex --apply failed");
      return;
    }
    state.SetIterationTime(timed.seconds);
    best = std::min(best, timed.seconds);
    peakKiB = std::max(peakKiB, timed.peakKiB);
  }
  tables.seconds["rebuild " + kind.directory] = best;
  state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024;
  state.counters["keys_per_s"] = static_cast<double>(Records) / best;
}

void Check(benchmark::State& state, const Kind& kind) {
  Tables& tables = TheTables();
  const std::string dir = tables.DirectoryOf(kind);
  const std::string index = dir + "/" + kind.name;
  if (!std::filesystem::exists(index + ".BAK")) {
    state.SkipWithError("the rebuild before it did not run");
    return;
  }
  long peakKiB = 0;
  double best = 1e30;
  for (auto _ : state) {
    const Timed timed = RunTimed({TABULON_CHECK_PROGRAM, dir + "/CUST.DBF"}, Quiet);
    if (timed.peakKiB < 0) {
      state.SkipWithError("tabulon-check failed");
      return;
    }
    state.SetIterationTime(timed.seconds);
    best = std::min(best, timed.seconds);
    peakKiB = std::max(peakKiB, timed.peakKiB);
  }
  const std::string table = dir + "/CUST.DBF";
  const double twoReads = CatSeconds({index, table, index, table}, 3);
  state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024;
  state.counters["two_reads_ms"] = twoReads * 1000;
  state.counters["check_per_two_reads"] = twoReads > 0 ? best / twoReads : 0;
}

// RebuildNtx, RebuildNdx, RebuildCdx, RebuildNumericNdx, then CheckNtx, CheckNdx, CheckCdx:
// the rebuilds first, so that the checks read indexes with keys.
[[maybe_unused]] const bool registered = [] {
  const std::pair<const char*, size_t> rebuilds[] = {
      {"RebuildNtx", 0}, {"RebuildNdx", 1}, {"RebuildCdx", 2}, {"RebuildNumericNdx", 3}};
  const std::pair<const char*, size_t> checks[] = {
      {"CheckNtx", 0}, {"CheckNdx", 1}, {"CheckCdx", 2}};
  for (const auto& [name, kind] : rebuilds)
    benchmark::RegisterBenchmark(
        name, [kind = kind](benchmark::State& state) { Rebuild(state, Kinds()[kind]); })
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  for (const auto& [name, kind] : checks)
    benchmark::RegisterBenchmark(
        name, [kind = kind](benchmark::State& state) { Check(state, Kinds()[kind]); })
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  return true;
}();

// libxbase64's reindex of the same numeric NDX, from its i386 build; the ratio is its
// time over the rebuild's.
void XbaseReindexNdx(benchmark::State& state) {
  Tables& tables = TheTables();
  const std::string xbase = TableDirectory() + "/xbase64-i386";
  std::filesystem::create_directories(TableDirectory());
  const testing::ChildRun setUp = testing::RunChild(
      {std::string(TABULON_SOURCE_DIR) + "/tools/xbase64-i386", xbase}, {.timeoutSeconds = 0});
  if (setUp.status != 0) {
    state.SkipWithError(("libxbase64's i386 build cannot be set up: " + setUp.err).c_str());
    return;
  }
  const Kind& ndx = Kinds()[3];
  const std::string dir = tables.xbaseDirectory();
  long peakKiB = 0;
  double best = 1e30;
  for (auto _ : state) {
    testing::WriteFileBytes(dir + "/CUST.NDX", ndx.empty);
    testing::ChildOptions options = Quiet;
    options.directory = dir;
    options.environment = {"LD_LIBRARY_PATH=" + xbase + "/lib"};
    const Timed timed = RunTimed({xbase + "/bin/reindex", "CUST.DBF", "CUST.NDX"}, options);
    if (timed.peakKiB < 0) {
      state.SkipWithError("libxbase64's reindex failed");
      return;
    }
    state.SetIterationTime(timed.seconds);
    best = std::min(best, timed.seconds);
    peakKiB = std::max(peakKiB, timed.peakKiB);
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024;
  const auto ours = tables.seconds.find("rebuild " + ndx.directory);
  if (ours != tables.seconds.end() && ours->second > 0)
    state.counters["times_our_rebuild"] = best / ours->second;
}
BENCHMARK(XbaseReindexNdx)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabulon::bench
