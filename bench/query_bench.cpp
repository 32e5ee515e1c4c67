// What the queries cost on 1,000,000 records of 120 bytes, run headless on the real pass:
// a count with NAME containing SMITH (about 1% of the records hold it), a forward search
// that finds nothing, the peak memory of a pass, and, where ogrinfo is installed, the same
// count made by it on the same file, side by side.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dbf/format.h"
#include "dbf/table.h"
#include "dbf/undo.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/key_codes.h"
#include "query/count_delete.h"
#include "query/extract.h"
#include "query/search.h"
#include "support/child_process.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

namespace tabulon::bench {
namespace {

constexpr int64_t Records = 1'000'000;
constexpr int64_t SmithEvery = 100;

// The customer table of 120-byte records. The file is named t.dbf so that ogrinfo calls
// its layer t.
class QueryTableFile {
 public:
  QueryTableFile() : dir_("tabulon-bench-query"), path_(dir_ / "t.dbf") {
    WriteCustomerTable(path_, Records, 1, [](int64_t id) {
      return id % SmithEvery == 7 ? "John Smith" : "John Doe " + std::to_string(id);
    });
  }
  const std::string& path() const { return path_; }
  const std::string& directory() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
  std::string path_;
};

const QueryTableFile& Table() {
  static QueryTableFile file;
  return file;
}

// The pass as the browser runs it, headless: the table loaded and held open.
struct Headless : LoadedTable {
  Headless() : LoadedTable(Table().path()) {}
};

int64_t CountSmith(Headless& h) {
  query::ConditionList conditions = query::ConditionList::For(h.table);
  conditions.Set(2, "$ ", "SMITH");
  return query::RunConditionPass({.ui = h.ui, .table = h.table, .undo = h.undo},
                                 query::PassAction::Count, conditions)
      .matchCount;
}

void QueryCountContains(benchmark::State& state) {
  Table();
  Headless h;
  const long before = MaxRssKb();
  int64_t matches = 0;
  for (auto _ : state) matches = CountSmith(h);
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["records_per_s"] = benchmark::Counter(
      static_cast<double>(Records), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_growth_kb"] = static_cast<double>(MaxRssKb() - before);
  state.counters["maxrss_kb"] = static_cast<double>(MaxRssKb());
}

void QuerySearchNotFound(benchmark::State& state) {
  Table();
  Headless h;
  const long before = MaxRssKb();
  bool found = false;
  for (auto _ : state)
    found = query::SearchForward(h.ui, h.table, "NOT IN THE TABLE", 1, h.table.header.recordCount())
                .found();
  state.counters["found"] = found ? 1 : 0;
  state.counters["records_per_s"] = benchmark::Counter(
      static_cast<double>(Records), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_growth_kb"] = static_cast<double>(MaxRssKb() - before);
}

// The same count by ogrinfo on the same file, and ours, best of a few warm runs each.
void QueryCountVersusOgrinfo(benchmark::State& state) {
  const std::optional<std::string> ogrinfo = OnPath("ogrinfo");
  if (!ogrinfo) {
    state.SkipWithError("ogrinfo is not installed (Debian package gdal-bin)");
    return;
  }
  Table();
  Headless h;
  const std::vector<std::string> argv{
      *ogrinfo,      "-ro", "-q", "-sql", "SELECT COUNT(*) FROM t WHERE NAME ILIKE '%SMITH%'",
      Table().path()};
  std::string output;
  int64_t matches = 0;
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    ours = BestSeconds(5, [&] { matches = CountSmith(h); });
    theirs = BestSeconds(3, [&] {
      const testing::ChildRun run = testing::RunChild(argv, {.timeoutSeconds = 0});
      output = run.status == 0 ? run.out : "";
    });
  }
  // its answer, "COUNT_* (Integer) = 10000", must be ours
  const size_t at = output.find("= ");
  const long long counted = at == std::string::npos ? -1 : std::atoll(output.c_str() + at + 2);
  if (counted != matches) state.SkipWithError(("ogrinfo counted otherwise: " + output).c_str());
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["tabulon_ms"] = ours * 1000;
  state.counters["ogrinfo_ms"] = theirs * 1000;
  state.counters["ogrinfo_over_tabulon"] = ours > 0 ? theirs / ours : 0;
}

// The extract of the same matches into a new table, the real Alt-E with its dialogs
// scripted: the name, NAME $ SMITH, Esc to begin; and ogr2ogr doing the same, best of a few
// warm runs each.
int64_t ExtractSmith(const std::string& target) {
  std::remove(target.c_str());
  Headless h;
  const size_t slash = target.rfind('/');
  std::vector<int> keys;
  for (char c : target.substr(slash + 1)) keys.push_back(static_cast<uint8_t>(c));
  keys.push_back(KeyEnter);
  for (int key :
       {KeyDown, KeyEnter, static_cast<int>('C'), static_cast<int>('S'), static_cast<int>('M'),
        static_cast<int>('I'), static_cast<int>('T'), static_cast<int>('H'), KeyEnter, KeyEsc})
    keys.push_back(key);
  h.console.AddKeys(keys);
  const query::QueryContext query{.ui = h.ui, .table = h.table, .undo = h.undo};
  const std::optional<query::ExtractOutcome> outcome =
      query::Extract({.query = query, .files = h.files});
  return outcome ? outcome->pass.matchCount : -1;
}

void QueryExtractVersusOgr2ogr(benchmark::State& state) {
  Table();
  const std::string ours = Table().directory() + "/OUT.DBF";
  int64_t matches = 0;
  double oursSeconds = 0;
  double theirs = 0;
  const std::optional<std::string> ogr2ogr = OnPath("ogr2ogr");
  for (auto _ : state) {
    oursSeconds = BestSeconds(3, [&] { matches = ExtractSmith(ours); });
    if (ogr2ogr) {
      const std::string theirTarget = Table().directory() + "/ogr.dbf";
      theirs = BestSeconds(3, [&] {
        std::remove(theirTarget.c_str());
        testing::RunChild({*ogr2ogr, "-f", "ESRI Shapefile", theirTarget, Table().path(), "-where",
                           "NAME ILIKE '%SMITH%'"},
                          {.timeoutSeconds = 0});
      });
    }
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["tabulon_ms"] = oursSeconds * 1000;
  if (ogr2ogr) {
    state.counters["ogr2ogr_ms"] = theirs * 1000;
    state.counters["ogr2ogr_over_tabulon"] = oursSeconds > 0 ? theirs / oursSeconds : 0;
  }
  state.counters["maxrss_kb"] = static_cast<double>(MaxRssKb());
}

BENCHMARK(QueryCountContains)->Unit(benchmark::kMillisecond);
BENCHMARK(QuerySearchNotFound)->Unit(benchmark::kMillisecond);
BENCHMARK(QueryCountVersusOgrinfo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(QueryExtractVersusOgr2ogr)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabulon::bench
