// Changes of tables killed with SIGKILL: pack, insert and eradicate at random moments, and
// every change (record functions, extract, clone Prefix) just before each call of the file
// layer that changes a file. Whatever the moment, every record meant to stay is still
// whole within the records the header counts, the file holds every record counted (records
// may stand twice; none may be gone), a new file is absent or whole under its name, and no
// temporary is left.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/check_findings.h"
#include "support/child_process.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::testing {
namespace {

constexpr int Records = 200'000;
constexpr int RecordLength = 120;
constexpr int KillsPerFunction = 20;

// 7 fields, 120 bytes a record; ID holds the record's number, every 10th record deleted.
void WriteTable(const std::string& path, int records = Records) {
  TableBuilder layout;
  layout.AddField("ID", 'C', 10).AddField("NAME", 'C', 40).AddField("CITY", 'C', 20);
  layout.AddField("AMOUNT", 'N', 12, 2).AddField("DUE", 'D', 8).AddField("PAID", 'L', 1);
  layout.AddField("NOTE", 'C', 28).EndMarker();
  TableWriter writer(path, layout);
  std::string block;
  for (int n = 1; n <= records; ++n) {
    char record[RecordLength + 1];
    std::snprintf(record, sizeof record, "%c%-10d%-40s%-20s%12s%8s%c%-28s", n % 10 == 0 ? '*' : ' ',
                  n, "SOMEBODY OR OTHER", "SOMEWHERE", "1234.50", "19940305", 'T', "NOTHING");
    block.append(record, RecordLength);
    if (block.size() >= (1u << 20) || n == records) {
      writer.AppendRecords(block);
      block.clear();
    }
  }
  writer.Finish();
}

struct Header {
  int64_t count;
  int headerLength;
  int recordLength;
};

Header HeaderOf(const std::string& f) {
  Header h{};
  std::memcpy(&h.count, f.data() + 4, 4);
  h.headerLength = static_cast<uint8_t>(f[8]) | static_cast<uint8_t>(f[9]) << 8;
  h.recordLength = static_cast<uint8_t>(f[10]) | static_cast<uint8_t>(f[11]) << 8;
  return h;
}

// Which ids are active within the counted records; fails when the file holds fewer.
std::vector<bool> ActiveIds(const std::string& f) {
  std::vector<bool> active(Records + 1, false);
  const Header h = HeaderOf(f);
  EXPECT_GE(static_cast<int64_t>(f.size()), h.headerLength + int64_t{h.count} * h.recordLength)
      << "the header counts " << h.count << " records the file does not hold";
  for (int64_t r = 0; r < h.count; ++r) {
    const size_t at = static_cast<size_t>(h.headerLength + r * h.recordLength);
    if (at + static_cast<size_t>(h.recordLength) > f.size()) break;
    if (f[at] == '*') continue;
    const int id = std::atoi(f.substr(at + 1, 10).c_str());
    if (id >= 1 && id <= Records) active[static_cast<size_t>(id)] = true;
  }
  return active;
}

// The helper on the table: it runs the record function of the letter at the record.
std::vector<std::string> Helper(const std::string& path, char letter, int64_t record) {
  return {TABULON_CRASH_HELPER, path, std::string(1, letter), std::to_string(record)};
}

TEST(CrashConsistency, KilledAtAnyMomentNoRecordMeantToStayIsLost) {
  TempDir dir("tabulon-crash");
  const std::string master = dir / "MASTER.DBF";
  const std::string path = dir / "T.DBF";
  WriteTable(master);
  const std::string original = ReadFileBytes(master);
  const std::vector<bool> before = ActiveIds(original);

  struct Function {
    char letter;
    int64_t record;  // the current record
  } const functions[] = {{'K', 1}, {'I', 2}, {'E', 2}};
  std::mt19937 random(20261222);
  for (const Function& f : functions) {
    SCOPED_TRACE(std::string(1, f.letter) + " at record " + std::to_string(f.record));
    // eradicate is meant to remove the current record
    std::vector<bool> kept = before;
    if (f.letter == 'E') kept[static_cast<size_t>(f.record)] = false;

    // one run to its end: how long the kills have to land in
    std::filesystem::copy_file(master, path, std::filesystem::copy_options::overwrite_existing);
    const auto start = std::chrono::steady_clock::now();
    const ChildRun run =
        RunChild(Helper(path, f.letter, f.record), {.output = ChildOutput::Inherit});
    const auto whole = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(run.status, 0) << Describe(run);
    const std::string done = ReadFileBytes(path);

    int midway = 0;
    for (int kill = 0; kill < KillsPerFunction; ++kill) {
      std::filesystem::copy_file(master, path, std::filesystem::copy_options::overwrite_existing);
      const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole) *
                         std::uniform_real_distribution<double>(0.2, 1.05)(random);
      Child helper(Helper(path, f.letter, f.record), {.output = ChildOutput::Inherit});
      std::this_thread::sleep_for(delay);
      helper.Kill(SIGKILL);
      helper.Wait();
      const std::string after = ReadFileBytes(path);
      if (after != original && after != done) ++midway;
      const std::vector<bool> now = ActiveIds(after);
      for (int id = 1; id <= Records; ++id)
        if (kept[static_cast<size_t>(id)] && !now[static_cast<size_t>(id)]) {
          ADD_FAILURE() << "record with id " << id << " lost, killed after " << delay.count()
                        << " us";
          break;
        }
    }
    std::printf("[          ] %c: %d of %d kills landed while the table was changing\n", f.letter,
                midway, KillsPerFunction);
  }
}

// Every name in the directory, hidden ones too.
std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A little over two of the record functions' 32,000-byte pieces.
constexpr int SmallRecords = 600;

TEST(CrashConsistency, KilledBeforeEachChangeOfAFileEveryFileStaysWhole) {
  TempDir dir("tabulon-crash");
  const std::string master = dir / "MASTER.DBF";
  WriteTable(master, SmallRecords);
  const std::string original = ReadFileBytes(master);
  const std::vector<bool> before = ActiveIds(original);
  // the clone's source: the same layout under other field names
  TableBuilder other;
  other.AddField("KEY", 'C', 10).AddField("WHO", 'C', 40).AddField("WHERE", 'C', 20);
  other.AddField("SUM", 'N', 12, 2).AddField("WHEN", 'D', 8).AddField("DONE", 'L', 1);
  other.AddField("MEMO", 'C', 28).EndMarker();
  const std::string sourceTable = other.Bytes();
  // what Prefix is for: a file of records that lost its header
  const std::string rawRecords = original.substr(static_cast<size_t>(other.headerLength()));

  // a dBASE III table with memos in blocks 1, 2 (two blocks) and 4
  TableBuilder memos;
  memos.Version(0x83).AddField("NAME", 'C', 6).AddField("NOTE", 'M', 10).EndMarker();
  memos.AddRecord({"ANNA", "         1"}).AddRecord({"BERT", ""}).AddRecord({"CARL", "         2"});
  memos.AddRecord({"DORA", "         4"});
  const std::string memoFile =
      Dbase3Memo({"first memo", std::string(700, 'x') + " two blocks", "third memo"});

  enum class Kind { RecordFunction, Extract, Prefix };
  struct Case {
    const char* what;
    char letter;
    int64_t record;
    Kind kind = Kind::RecordFunction;
    std::string table = {};  // the table's bytes; empty: the 600 records
    std::vector<std::pair<std::string, std::string>> beside = {};  // files there before
  } const cases[] = {
      {"append", 'A', 1},
      {"insert at the last record", 'I', SmallRecords},
      {"insert at record 2", 'I', 2},
      {"eradicate the first record", 'E', 1},
      {"eradicate a middle record", 'E', SmallRecords / 2},
      {"eradicate the last record", 'E', SmallRecords},
      {"pack", 'K', 1},
      {"zap", 'Z', 1},
      {"extract", 'X', 1, Kind::Extract},
      {"extract over an earlier one", 'W', 1, Kind::Extract, {}, {{"OUT.DBF", "earlier"}}},
      {"extract with memos", 'X', 1, Kind::Extract, memos.Bytes(), {{"T.DBT", memoFile}}},
      {"clone Prefix", 'P', 0, Kind::Prefix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir work("tabulon-crash");
    const std::string path = work / "T.DBF";
    const std::string made = c.kind == Kind::Extract ? work / "OUT.DBF" : path;
    const std::string table = !c.table.empty() ? c.table : original;
    auto start = [&] {
      for (const std::string& name : Names(work.path())) std::filesystem::remove(work / name);
      WriteFileBytes(path, c.kind == Kind::Prefix ? rawRecords : table);
      if (c.kind == Kind::Prefix) WriteFileBytes(work / "SRC.DBF", sourceTable);
      for (const auto& [name, bytes] : c.beside) WriteFileBytes(work / name, bytes);
    };
    // an extract's file now: as it was before, or as the finished run leaves it
    auto contents = [&](const std::string& name) -> std::optional<std::string> {
      if (!std::filesystem::exists(work / name)) return std::nullopt;
      return ReadFileBytes(work / name);
    };
    auto earlier = [&](const std::string& name) -> std::optional<std::string> {
      for (const auto& [at, bytes] : c.beside)
        if (at == name) return bytes;
      return std::nullopt;
    };
    auto helper = [&](const std::string& killAt) {
      std::vector<std::string> argv = Helper(path, c.letter, c.record);
      if (c.kind == Kind::Prefix) argv[3] = work / "SRC.DBF";
      if (!killAt.empty()) argv.push_back(killAt);
      return RunChild(argv);
    };
    std::vector<bool> kept = before;
    if (c.letter == 'E') kept[static_cast<size_t>(c.record)] = false;
    if (c.letter == 'Z') kept.assign(kept.size(), false);
    // the names a finished run leaves
    start();
    const ChildRun whole = helper("");
    ASSERT_EQ(whole.status, 0) << Describe(whole);
    const std::string done = ReadFileBytes(made);
    const std::optional<std::string> doneMemo = contents("OUT.DBT");
    EXPECT_EQ(doneMemo.has_value(), c.kind == Kind::Extract && !c.table.empty());
    const std::vector<std::string> finalNames = Names(work.path());
    EXPECT_EQ(CheckFindings(TABULON_CHECK_PROGRAM, made), "");

    int kills = 0;
    for (int killAt = 1;; ++killAt) {
      SCOPED_TRACE("killed before change " + std::to_string(killAt));
      start();
      const ChildRun run = helper(std::to_string(killAt));
      const std::vector<std::string> names = Names(work.path());
      if (run.signal == 0) {
        // no kill: the change went through whole
        ASSERT_EQ(run.status, 0) << Describe(run);
        EXPECT_EQ(ReadFileBytes(made), done);
        EXPECT_EQ(names, finalNames);
        break;
      }
      ASSERT_EQ(run.signal, SIGKILL) << Describe(run);
      ++kills;
      // never a name that a finished run does not leave: no temporary, or one of the moment
      // a named one replaces the target, which the next listing of the directory removes
      platform::Files().RemoveLeftovers(work.path());
      for (const std::string& name : Names(work.path()))
        EXPECT_NE(std::find(finalNames.begin(), finalNames.end(), name), finalNames.end()) << name;
      switch (c.kind) {
        case Kind::RecordFunction: {
          const std::vector<bool> now = ActiveIds(ReadFileBytes(path));
          for (int id = 1; id <= SmallRecords; ++id)
            if (kept[static_cast<size_t>(id)] && !now[static_cast<size_t>(id)]) {
              ADD_FAILURE() << "record with id " << id << " lost";
              break;
            }
          break;
        }
        case Kind::Extract: {
          EXPECT_EQ(ReadFileBytes(path), table);
          const std::optional<std::string> out = contents("OUT.DBF");
          const std::optional<std::string> memo = contents("OUT.DBT");
          EXPECT_TRUE(out == earlier("OUT.DBF") || out == done) << "OUT.DBF is a part";
          EXPECT_TRUE(memo == earlier("OUT.DBT") || memo == doneMemo) << "OUT.DBT is a part";
          // the memo file is placed first: a new table never points into a missing one
          if (out == done) {
            EXPECT_EQ(memo, doneMemo);
          }
          break;
        }
        case Kind::Prefix: {
          const std::string now = ReadFileBytes(path);
          EXPECT_TRUE(now == rawRecords || now == done)
              << "T.DBF is neither the old file nor the new";
          if (std::filesystem::exists(work / "T.DBK")) {
            EXPECT_EQ(ReadFileBytes(work / "T.DBK"), rawRecords);
          }
          break;
        }
      }
      ASSERT_LT(killAt, 1000) << "the change never ends";
    }
    std::printf("[          ] %s: killed before each of %d changes of a file\n", c.what, kills);
  }
}

}  // namespace
}  // namespace tabulon::testing
