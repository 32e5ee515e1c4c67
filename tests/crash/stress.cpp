// The record functions and the Delete pass on tables of 1,000,000 to 2,000,000 records,
// while another program appends records without a lock at random moments and the function
// is killed at random moments. Prints, round by round, what held: the records that were in
// the file before the function started (all of them must stay, but those the function
// removes), the appended ones that stayed, and whether the header counts only records the
// file holds. Exit status 1 when a promise was broken. Not part of `make test`.
//
//   tabulon_stress [ROUNDS] [SEED]
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "support/check_findings.h"
#include "support/child_process.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace tabulon;
using Clock = std::chrono::steady_clock;

constexpr int RecordLength = 120;

// 7 fields, 120 bytes a record; ID holds a number no other record has, every 10th deleted.
std::string RecordFor(int64_t id, bool deleted) {
  char record[RecordLength + 1];
  std::snprintf(record, sizeof record, "%c%-10lld%-40s%-20s%12s%8s%c%-28s", deleted ? '*' : ' ',
                static_cast<long long>(id), "SOMEBODY OR OTHER", "SOMEWHERE", "1234.50", "19940305",
                'T', "NOTHING");
  return std::string(record, RecordLength);
}

int WriteTable(const std::string& path, int64_t records) {
  testing::TableBuilder layout;
  layout.AddField("ID", 'C', 10).AddField("NAME", 'C', 40).AddField("CITY", 'C', 20);
  layout.AddField("AMOUNT", 'N', 12, 2).AddField("DUE", 'D', 8).AddField("PAID", 'L', 1);
  layout.AddField("NOTE", 'C', 28).EndMarker();
  testing::TableWriter writer(path, layout);
  std::string block;
  for (int64_t n = 1; n <= records; ++n) {
    block += RecordFor(n, n % 10 == 0);
    if (block.size() >= (1u << 20) || n == records) {
      writer.AppendRecords(block);
      block.clear();
    }
  }
  writer.Finish();
  return layout.headerLength();
}

// The other program: every 10 ms a record at header length + count x record length, then
// 0x1A after it, then the count + 1, with no lock. Ids from firstId on.
class Appender {
 public:
  Appender(std::string path, int headerLength, int64_t firstId)
      : path_(std::move(path)), headerLength_(headerLength), nextId_(firstId) {}
  ~Appender() { Stop(); }

  void Start(std::chrono::microseconds after, int most) {
    thread_ = std::thread([this, after, most] {
      std::this_thread::sleep_for(after);
      platform::Files files;
      std::optional<platform::File> file = files.Open(path_, platform::OpenMode::ReadWrite);
      if (!file) return;
      for (int i = 0; i < most && !stop_; ++i) {
        uint8_t count[4];
        if (file->ReadAt(4, count, 4) != 4) break;
        const int64_t n = platform::ReadLe32(std::span<const uint8_t>(count, 4), 0);
        const std::string bytes = RecordFor(nextId_, false) + "\x1A";
        file->WriteAt(headerLength_ + n * RecordLength, bytes.data(),
                      static_cast<int64_t>(bytes.size()));
        platform::WriteLe32(std::span<uint8_t>(count, 4), 0, static_cast<uint32_t>(n + 1));
        file->WriteAt(4, count, 4);
        appended_.push_back({nextId_++, Clock::now()});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  struct Appended {
    int64_t id;
    Clock::time_point done;
  };
  const std::vector<Appended>& appended() const { return appended_; }

 private:
  std::string path_;
  int headerLength_;
  int64_t nextId_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<Appended> appended_;
};

struct Held {
  int64_t count = 0;
  int64_t whole = 0;  // whole records in the file
  std::vector<bool> present;
};

Held Look(const std::string& path, int headerLength, int64_t ids) {
  const std::string f = testing::ReadFileBytes(path);
  Held h;
  h.present.assign(static_cast<size_t>(ids + 1), false);
  if (f.size() < 8) return h;
  std::memcpy(&h.count, f.data() + 4, 4);
  h.whole = std::max<int64_t>(0, (static_cast<int64_t>(f.size()) - headerLength) / RecordLength);
  for (int64_t r = 0; r < std::min(h.count, h.whole); ++r) {
    const size_t at = static_cast<size_t>(headerLength + r * RecordLength);
    const int64_t id = std::atoll(f.substr(at + 1, 10).c_str());
    if (id >= 1 && id <= ids) h.present[static_cast<size_t>(id)] = true;
  }
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  std::mt19937 random(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 20270105u);
  testing::TempDir dir("tabulon-stress");
  const std::string master = dir / "MASTER.DBF";
  const std::string path = dir / "T.DBF";
  constexpr int MostAppended = 300;
  bool broken = false;

  struct Function {
    const char* name;
    char letter;
    int64_t record;
  } const functions[] = {{"pack", 'K', 1},   {"insert", 'I', 2}, {"eradicate", 'E', 2},
                         {"append", 'A', 1}, {"zap", 'Z', 1},    {"delete pass", 'D', 1},
                         {"extract", 'X', 1}};
  for (const int64_t records : {int64_t{1'000'000}, int64_t{2'000'000}}) {
    const int headerLength = WriteTable(master, records);
    const int64_t ids = records + MostAppended;
    std::printf("%lld records, %lld bytes\n", static_cast<long long>(records),
                static_cast<long long>(std::filesystem::file_size(master)));
    for (const Function& f : functions) {
      auto helper = [&] {
        return std::vector<std::string>{TABULON_CRASH_HELPER, path, std::string(1, f.letter),
                                        std::to_string(f.record)};
      };
      // one quiet run to its end: how long the kills and the appends have to land in
      std::filesystem::copy_file(master, path, std::filesystem::copy_options::overwrite_existing);
      const auto begin = Clock::now();
      const testing::ChildRun quiet = testing::RunChild(helper(), {.timeoutSeconds = 600});
      std::filesystem::remove(dir / "OUT.DBF");
      const auto whole =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin);
      std::printf("  %s: %.2f s alone, %s\n", f.name, static_cast<double>(whole.count()) / 1e6,
                  quiet.status == 0 ? "done" : "FAILED");
      for (int round = 0; round < rounds; ++round) {
        std::filesystem::copy_file(master, path, std::filesystem::copy_options::overwrite_existing);
        // the appender starts before the function as often as during it
        const auto appendAt = std::chrono::duration_cast<std::chrono::microseconds>(
            whole * std::uniform_real_distribution<double>(-0.3, 0.9)(random));
        const bool kill = std::uniform_int_distribution<int>(0, 1)(random) == 1;
        const auto killAt = std::chrono::duration_cast<std::chrono::microseconds>(
            whole * std::uniform_real_distribution<double>(0.1, 1.0)(random));
        Appender appender(path, headerLength, records + 1);
        if (appendAt.count() < 0) {
          appender.Start(std::chrono::microseconds(0), MostAppended);
          std::this_thread::sleep_for(-appendAt);
        }
        const auto started = Clock::now();
        testing::Child child(helper(), {.timeoutSeconds = 600});
        if (appendAt.count() >= 0) appender.Start(appendAt, MostAppended);
        if (kill) {
          std::this_thread::sleep_for(killAt);
          child.Kill(SIGKILL);
        }
        const testing::ChildRun run = child.Wait();
        appender.Stop();

        const Held held = Look(path, headerLength, ids);
        int64_t lostOwn = 0;
        for (int64_t id = 1; id <= records; ++id) {
          const bool removed =
              f.letter == 'Z' || (f.letter == 'K' && id % 10 == 0) || (f.letter == 'E' && id == 2);
          if (!removed && !held.present[static_cast<size_t>(id)]) ++lostOwn;
        }
        int64_t before = 0;
        int64_t lostBefore = 0;
        int64_t keptAfter = 0;
        for (const Appender::Appended& a : appender.appended()) {
          const bool there = held.present[static_cast<size_t>(a.id)];
          if (a.done < started) {
            ++before;
            // a zap empties the table it finds, records appended before it included
            if (!there && f.letter != 'Z') ++lostBefore;
          } else if (there) {
            ++keptAfter;
          }
        }
        const int64_t during = static_cast<int64_t>(appender.appended().size()) - before;
        bool sound = lostOwn == 0 && lostBefore == 0 && held.count <= held.whole;
        // an extract's target: absent, or whole with every record the table held before
        std::string target;
        const std::string out = dir / "OUT.DBF";
        if (f.letter == 'X') {
          target = "; OUT.DBF absent";
          if (std::filesystem::exists(out)) {
            const Held extracted = Look(out, headerLength, ids);
            int64_t missing = 0;
            for (int64_t id = 1; id <= records; ++id)
              if (!extracted.present[static_cast<size_t>(id)]) ++missing;
            sound = sound && missing == 0 && extracted.count <= extracted.whole;
            target = "; OUT.DBF " + std::to_string(extracted.count) + " records, " +
                     std::to_string(missing) + " of the table's missing";
            std::filesystem::remove(out);
          }
        }
        broken = broken || !sound;
        std::string findings = testing::CheckFindings(TABULON_CHECK_PROGRAM, path);
        std::replace(findings.begin(), findings.end(), '\n', ' ');
        std::printf(
            "    %s: %s; table's own records lost %lld; appended before it %lld, lost %lld; "
            "appended while it ran %lld, kept %lld; count %lld, whole records %lld; check: %s%s\n",
            sound ? "held" : "BROKEN",
            kill && run.signal == SIGKILL ? "killed"
            : run.status == 0             ? "done"
                                          : "stopped",
            static_cast<long long>(lostOwn), static_cast<long long>(before),
            static_cast<long long>(lostBefore), static_cast<long long>(during),
            static_cast<long long>(keptAfter), static_cast<long long>(held.count),
            static_cast<long long>(held.whole), findings.empty() ? "clean" : findings.c_str(),
            target.c_str());
        std::fflush(stdout);
      }
    }
  }
  std::printf(broken ? "a promise was broken\n" : "every promise held\n");
  return broken ? 1 : 0;
}
