// Pack, insert and eradicate killed with SIGKILL at random moments: whatever the moment,
// every record meant to stay is still whole within the records the header counts, and the
// file holds every record counted. Records may stand twice; none may be gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::testing {
namespace {

constexpr int Records = 200'000;
constexpr int RecordLength = 120;
constexpr int KillsPerFunction = 20;

// 7 fields, 120 bytes a record; ID holds the record's number, every 10th record deleted.
void WriteTable(const std::string& path) {
  TableBuilder layout;
  layout.AddField("ID", 'C', 10).AddField("NAME", 'C', 40).AddField("CITY", 'C', 20);
  layout.AddField("AMOUNT", 'N', 12, 2).AddField("DUE", 'D', 8).AddField("PAID", 'L', 1);
  layout.AddField("NOTE", 'C', 28).EndMarker();
  TableWriter writer(path, layout);
  std::string block;
  for (int n = 1; n <= Records; ++n) {
    char record[RecordLength + 1];
    std::snprintf(record, sizeof record, "%c%-10d%-40s%-20s%12s%8s%c%-28s", n % 10 == 0 ? '*' : ' ',
                  n, "SOMEBODY OR OTHER", "SOMEWHERE", "1234.50", "19940305", 'T', "NOTHING");
    block.append(record, RecordLength);
    if (block.size() >= (1u << 20) || n == Records) {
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

}  // namespace
}  // namespace tabulon::testing
