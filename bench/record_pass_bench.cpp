// The record passes on large tables, warm cache, each beside `cat` of the same file in the
// same run: Count with Contains of a rare text, Count with =, a search that finds nothing,
// Count with no condition, Extract of the rare matches, Delete and UnDelete of 10%, and the
// peak memory of each. By default on 1,000,000 and 10,000,000 records of 120 bytes and
// 50,000,000 records of 2 bytes; with BENCH_LARGE=1 also 100,000,000 records of 120 bytes
// and 2^31 - 1 records of 2 bytes, where the disk has room. The tables are made once in
// $TMPDIR/tabulon-bench-tables (or /tmp) and kept for the next run. On 1,000,000 records
// the Count is also timed from the key that starts it to its final message.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "browser/browser_context.h"
#include "browser/browser_state.h"
#include "browser/record_browser.h"
#include "dbf/format.h"
#include "dbf/table.h"
#include "dbf/undo.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/key_codes.h"
#include "query/count_delete.h"
#include "query/extract.h"
#include "query/search.h"
#include "support/table_builder.h"
#include "ui/ui.h"

namespace tabulon::bench {
namespace {

// Raised whenever the tables' contents change, so that kept tables are made again.
constexpr const char* TableStamp = "1";

constexpr int64_t RareEvery = 100'000;  // one record in so many holds the rare text
constexpr int64_t Cities = 10;          // one record in 10 is in each city

struct TableSpec {
  const char* name;
  int64_t records;
  int recordLength;  // 120: the customer layout; 2: one C field of 1
  bool large;        // only with BENCH_LARGE=1
};

constexpr TableSpec Specs[] = {
    {"1M_x_120", 1'000'000, 120, false},        {"10M_x_120", 10'000'000, 120, false},
    {"50M_x_2", 50'000'000, 2, false},          {"100M_x_120", 100'000'000, 120, true},
    {"2147483647_x_2", 2'147'483'647, 2, true},
};

constexpr const char* CityNames[Cities] = {
    "Springfield",  "Shelbyville",   "Ogdenville", "North Haverbrook", "Brockway",
    "Capital City", "Cypress Creek", "Waverly",    "Mapleton",         "Dunkilderry"};

testing::TableBuilder LayoutOf(const TableSpec& spec) {
  if (spec.recordLength == 120) return CustomerLayout();
  testing::TableBuilder layout;
  layout.Date(126, 12, 22).AddField("C", 'C', 1);
  return layout;
}

int64_t FileBytes(const TableSpec& spec) {
  return LayoutOf(spec).headerLength() + spec.records * spec.recordLength + 1;
}

// Digits of n right-aligned in width bytes at out.
void PutNumber(char* out, int width, int64_t n) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = n > 0 || i == width - 1 ? static_cast<char>('0' + n % 10) : ' ';
    n /= 10;
  }
}

// Record n (from 1): the ID, NAME "John Doe n" or, one in RareEvery, "Don Quixotic", the
// city of n % 10, a street, ZIP, AMOUNT and date; or for 2 bytes the letter A + n % 10,
// Q in one record in RareEvery.
void MakeRecord(const TableSpec& spec, int64_t n, char* out) {
  const bool rare = n % RareEvery == 4321;
  if (spec.recordLength == 2) {
    out[0] = ' ';
    out[1] = rare ? 'Q' : static_cast<char>('A' + n % Cities);
    return;
  }
  std::memset(out, ' ', 120);
  PutNumber(out + 1, 8, n % 100'000'000);
  if (rare) {
    std::memcpy(out + 9, "Don Quixotic", 12);
  } else {
    std::memcpy(out + 9, "John Doe ", 9);
    char digits[12];
    const int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
    std::memcpy(out + 18, digits, static_cast<size_t>(length));
  }
  const char* city = CityNames[n % Cities];
  std::memcpy(out + 39, city, std::strlen(city));
  std::memcpy(out + 59, "12 Main Street", 14);
  std::memcpy(out + 89, "12345", 5);
  PutNumber(out + 99, 10, n % 100'000);
  std::memcpy(out + 109, ".00", 3);
  std::memcpy(out + 112, "2026010", 7);
  out[119] = static_cast<char>('1' + n % 9);
}

std::string PathOf(const TableSpec& spec) {
  return TableDirectory() + "/" + spec.name + ".DBF";
}
std::string StampOf(const TableSpec& spec) {
  return PathOf(spec) + ".ok";
}

bool Kept(const TableSpec& spec) {
  std::error_code error;
  if (std::filesystem::file_size(PathOf(spec), error) != static_cast<uintmax_t>(FileBytes(spec)))
    return false;
  std::ifstream stamp(StampOf(spec));
  std::string text;
  return std::getline(stamp, text) && text == TableStamp;
}

// The table, made unless a whole one from an earlier run is there; false when the disk
// has no room for it.
bool Ensure(const TableSpec& spec) {
  if (Kept(spec)) return true;
  std::filesystem::create_directories(TableDirectory());
  std::filesystem::remove(PathOf(spec));
  struct statvfs disk {};
  if (statvfs(TableDirectory().c_str(), &disk) != 0 ||
      static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize) <
          FileBytes(spec) + (int64_t{4} << 30))
    return false;
  testing::TableBuilder layout = LayoutOf(spec);
  layout.EndMarker();
  {
    testing::TableWriter writer(PathOf(spec), layout);
    std::string block;
    std::vector<char> record(static_cast<size_t>(spec.recordLength));
    for (int64_t n = 1; n <= spec.records; ++n) {
      MakeRecord(spec, n, record.data());
      block.append(record.data(), record.size());
      if (block.size() >= (size_t{4} << 20)) {
        writer.AppendRecords(block);
        block.clear();
      }
    }
    writer.AppendRecords(block);
    writer.Finish();
  }
  std::ofstream(StampOf(spec)) << TableStamp << "\n";
  return true;
}

// The peak resident memory from here on: what earlier passes freed is given back first,
// so that it does not count as this pass's.
void ResetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

enum class Pass { CountContains, CountEqual, CountAll, SearchNotFound, Extract, Delete, UnDelete };

query::ConditionList Conditions(const TableSpec& spec, const dbf::Table& table, Pass pass) {
  query::ConditionList list = query::ConditionList::For(table);
  const bool wide = spec.recordLength == 120;
  switch (pass) {
    case Pass::CountContains:
    case Pass::Extract:
      list.Set(wide ? 2 : 1, "$ ", wide ? "QUIXOTIC" : "Q");
      break;
    case Pass::CountEqual:
    case Pass::Delete:
    case Pass::UnDelete:
      // the field's whole text: one record in 10
      if (wide)
        list.Set(3, "= ", "Shelbyville         ");
      else
        list.Set(1, "= ", "B");
      break;
    default:
      break;
  }
  return list;
}

struct Figures {
  double seconds = 0;
  int64_t matches = 0;
  long peakKb = 0;
};

// One pass, headless, as the browser runs it after its dialogs.
Figures RunPass(const TableSpec& spec, Pass pass, int runs) {
  Figures figures;
  figures.seconds = 1e30;
  for (int run = 0; run < runs; ++run) {
    LoadedTable h(PathOf(spec));
    if (!h.ok) return {};
    const query::QueryContext context{.ui = h.ui, .table = h.table, .undo = h.undo};
    const query::ConditionList conditions = Conditions(spec, h.table, pass);
    ResetPeak();
    const double seconds = Seconds([&] {
      switch (pass) {
        case Pass::CountContains:
        case Pass::CountEqual:
        case Pass::CountAll:
          figures.matches =
              query::RunConditionPass(context, query::PassAction::Count, conditions).matchCount;
          break;
        case Pass::SearchNotFound:
          figures.matches = query::SearchForward(
                                h.ui, h.table, spec.recordLength == 120 ? "NOT IN THE TABLE" : "Z",
                                1, h.table.header.recordCount())
                                .found();
          break;
        case Pass::Delete:
        case Pass::UnDelete:
          figures.matches =
              query::RunConditionPass(
                  context,
                  pass == Pass::Delete ? query::PassAction::Delete : query::PassAction::UnDelete,
                  conditions)
                  .matchCount;
          break;
        case Pass::Extract: {
          const std::string target = TableDirectory() + "/OUT.DBF";
          std::filesystem::remove(target);
          // the name, then NAME (or C) Contains the rare text, Esc to begin
          std::vector<int> keys = {'O', 'U', 'T', KeyEnter};
          if (spec.recordLength == 120) keys.push_back(KeyDown);
          keys.insert(keys.end(), {KeyEnter, 'C'});
          for (char c : std::string(spec.recordLength == 120 ? "QUIXOTIC" : "Q"))
            keys.push_back(static_cast<unsigned char>(c));
          keys.insert(keys.end(), {KeyEnter, KeyEsc});
          h.console.AddKeys(keys);
          const std::optional<query::ExtractOutcome> outcome =
              query::Extract({.query = context, .files = h.files});
          figures.matches = outcome ? outcome->pass.matchCount : -1;
          std::filesystem::remove(target);
          break;
        }
      }
    });
    figures.seconds = std::min(figures.seconds, seconds);
    figures.peakKb = std::max(figures.peakKb, StatusKb("VmHWM:"));
  }
  return figures;
}

int64_t Expected(const TableSpec& spec, Pass pass) {
  switch (pass) {
    case Pass::CountContains:
    case Pass::Extract:
      return spec.records / RareEvery + (spec.records % RareEvery >= 4321 ? 1 : 0);
    case Pass::CountEqual:
    case Pass::Delete:
    case Pass::UnDelete: {
      // n % 10 == 1, less the rare ones among them in the short records
      int64_t n = spec.records / Cities + (spec.records % Cities >= 1 ? 1 : 0);
      if (spec.recordLength == 2) n -= Expected(spec, Pass::CountContains);
      return n;
    }
    case Pass::CountAll:
      return spec.records;
    case Pass::SearchNotFound:
      return 0;
  }
  return -1;
}

std::optional<double>& CatOf(size_t spec) {
  static std::optional<double> cats[std::size(Specs)];
  return cats[spec];
}

void RecordPassBench(benchmark::State& state, size_t which, Pass pass) {
  const TableSpec& spec = Specs[which];
  if (spec.large && !LargeRun()) {
    state.SkipWithError("with BENCH_LARGE=1 only");
    return;
  }
  // an UnDelete puts back what the Delete before it marked: the table as the Delete left
  // it is not made anew (its stamp is gone), and a whole table gets its marks first
  const bool leftByDelete =
      pass == Pass::UnDelete && !Kept(spec) && std::filesystem::exists(PathOf(spec));
  if (!leftByDelete && !Ensure(spec)) {
    state.SkipWithError("the disk has no room for the table");
    return;
  }
  if (pass == Pass::UnDelete && Kept(spec)) {
    std::filesystem::remove(StampOf(spec));
    RunPass(spec, Pass::Delete, 1);
  }
  // a Delete or UnDelete after the first finds its flags set and writes nothing: one run
  const bool writes = pass == Pass::Delete || pass == Pass::UnDelete;
  const int runs = spec.records > 20'000'000 || writes ? 1 : 3;
  std::optional<double>& cat = CatOf(which);
  // read once to warm the cache, then best of a few
  if (!cat) {
    CatSeconds({PathOf(spec)}, 1);
    cat = CatSeconds({PathOf(spec)}, runs);
  }
  if (pass == Pass::Delete) std::filesystem::remove(StampOf(spec));
  Figures figures;
  for (auto _ : state) figures = RunPass(spec, pass, runs);
  // a table whose 10% were put back is whole again
  if (pass == Pass::UnDelete && figures.matches == Expected(spec, pass))
    std::ofstream(StampOf(spec)) << TableStamp << "\n";
  if (figures.matches != Expected(spec, pass))
    state.SkipWithError(("counted " + std::to_string(figures.matches) + ", not " +
                         std::to_string(Expected(spec, pass)))
                            .c_str());
  state.counters["ms"] = figures.seconds * 1000;
  state.counters["cat_ms"] = *cat * 1000;
  state.counters["over_cat"] = *cat > 0 ? figures.seconds / *cat : 0;
  state.counters["matches"] = static_cast<double>(figures.matches);
  state.counters["peak_kb"] = static_cast<double>(figures.peakKb);
  state.counters["GB_per_s"] =
      figures.seconds > 0 ? static_cast<double>(FileBytes(spec)) / 1e9 / figures.seconds : 0;
}

// The Count of the rare text on 1,000,000 records through the browser's own keys: from
// Alt-C to the "Done" message, the dialogs' fixed costs included.
void RecordPassFromTheKey(benchmark::State& state) {
  const TableSpec& spec = Specs[0];
  if (!Ensure(spec)) {
    state.SkipWithError("the disk has no room for the table");
    return;
  }
  CatSeconds({PathOf(spec)}, 1);
  const double cat = CatSeconds({PathOf(spec)}, 3);
  double best = 1e30;
  std::string done;
  for (auto _ : state) {
    for (int run = 0; run < 3; ++run) {
      LoadedTable h(PathOf(spec));
      h.table.handle.Close();
      std::vector<int> keys = {KeyAltC, KeyEnter, KeyDown, KeyEnter, 'C'};
      for (char c : std::string("QUIXOTIC")) keys.push_back(static_cast<unsigned char>(c));
      keys.insert(keys.end(), {KeyEnter, KeyEsc});
      h.console.AddKeys(keys);
      browser::BrowserState browserState;
      std::string searchText;
      std::string clipboard;
      platform::RecordingPrinter printer;
      std::chrono::steady_clock::time_point start;
      std::chrono::steady_clock::time_point shown;
      h.clock.whileShown = [&](std::string_view text) {
        if (text.starts_with("Done")) {
          shown = std::chrono::steady_clock::now();
          done = std::string(text);
        }
      };
      // the Alt-C key is the first the browser reads: the time runs from there
      h.console.betweenKeys = [&](int wait) {
        if (wait == 1) start = std::chrono::steady_clock::now();
      };
      try {
        browser::RunBrowser({.shared = {.ui = h.ui,
                                        .files = h.files,
                                        .printer = printer,
                                        .state = browserState,
                                        .searchText = searchText,
                                        .undo = h.undo,
                                        .recordClipboard = clipboard},
                             .table = h.table});
      } catch (const platform::KeyScriptExhausted&) {
      }
      best = std::min(best, std::chrono::duration<double>(shown - start).count());
    }
  }
  if (done != query::DoneText(Expected(spec, Pass::CountContains)))
    state.SkipWithError(("the pass said " + done).c_str());
  state.counters["key_to_message_ms"] = best * 1000;
  state.counters["cat_ms"] = cat * 1000;
  state.counters["over_cat"] = cat > 0 ? best / cat : 0;
}

// One benchmark for each table and pass, named after both.
[[maybe_unused]] const bool registered = [] {
  const std::pair<const char*, Pass> passes[] = {{"CountContains", Pass::CountContains},
                                                 {"CountEqual", Pass::CountEqual},
                                                 {"CountAll", Pass::CountAll},
                                                 {"SearchNotFound", Pass::SearchNotFound},
                                                 {"Extract", Pass::Extract},
                                                 {"Delete10", Pass::Delete},
                                                 {"UnDelete10", Pass::UnDelete}};
  for (size_t which = 0; which < std::size(Specs); ++which) {
    for (const auto& [name, pass] : passes) {
      benchmark::RegisterBenchmark(
          (std::string("RecordPass/") + Specs[which].name + "/" + name).c_str(),
          [which, pass = pass](benchmark::State& state) { RecordPassBench(state, which, pass); })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("RecordPass/1M_x_120/CountFromTheKey", RecordPassFromTheKey)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace tabulon::bench
