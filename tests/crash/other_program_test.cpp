// Tables another program changes while a function runs: another process appends records,
// cuts the table or puts another file in its place before the function starts and before
// each of the checks its writes make (the file layer's hook stops the function at the k-th
// call that measures the file), or holds a lock on the table. Whatever the moment, the
// table is left sound to tabulon-check, no record complete at the function's last check is
// lost, and nothing is written past a cut.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_fixture.h"
#include "dbf/record_access.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "support/check_findings.h"
#include "support/child_process.h"

namespace tabulon::testing {
namespace {

constexpr size_t RecordLength = 11;

// n records of ID C 10: "#1", "#2", ...; every third one deleted where asked.
TableBuilder Ids(int n, bool deletedEvery3 = false) {
  TableBuilder b;
  b.AddField("ID", 'C', 10).EndMarker();
  for (int i = 1; i <= n; ++i) b.AddRecord({"#" + std::to_string(i)}, deletedEvery3 && i % 3 == 0);
  return b;
}

int64_t CountOf(const std::string& f) {
  uint32_t n = 0;
  std::memcpy(&n, f.data() + 4, 4);
  return n;
}
size_t HeaderLengthOf(const std::string& f) {
  return static_cast<uint8_t>(f[8]) | static_cast<size_t>(static_cast<uint8_t>(f[9])) << 8;
}

// The IDs of the records the header counts, flags aside.
std::multiset<std::string> CountedIds(const std::string& f) {
  std::multiset<std::string> ids;
  for (int64_t r = 0; r < CountOf(f); ++r) {
    const size_t at = HeaderLengthOf(f) + static_cast<size_t>(r) * RecordLength;
    if (at + RecordLength > f.size()) break;
    ids.insert(platform::TrimRight(f.substr(at + 1, RecordLength - 1)));
  }
  return ids;
}

ChildRun Other(const std::vector<std::string>& args) {
  std::vector<std::string> argv{TABULON_OTHER_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChild(argv);
}

struct Function {
  const char* what;
  TableBuilder table;
  int64_t current;
  std::vector<int> keys;
  // the IDs the function itself leaves of "#1".."#n"
  std::function<bool(int id)> stays;
};

struct Change {
  const char* what;
  std::vector<std::string> args;  // after the table's path
  int64_t cutTo;                  // records left by a cut; 0: no cut
  int appended;                   // records the other program appends
};

std::vector<Function> Functions() {
  auto all = [](int) { return true; };
  return {
      {"append", Ids(6000), 1, {KeyF5, 'A'}, all},
      {"insert at 2", Ids(6000), 2, {KeyF5, 'I'}, all},
      {"insert at the last record", Ids(6000), 6000, {KeyF5, 'I'}, all},
      {"eradicate 2", Ids(6000), 2, {KeyF5, 'E'}, [](int id) { return id != 2; }},
      {"pack", Ids(6000, true), 1, {KeyF5, 'K'}, [](int id) { return id % 3 != 0; }},
      // over one block of 1 MiB
      {"a Delete pass", Ids(100'000), 1, {KeyAltC, 'D', KeyEsc, 'Y'}, all},
  };
}

const Change Changes[] = {
    {"another program appends 5", {"append", "5"}, 0, 5},
    {"another program cuts to 1,000", {"cut", "1000"}, 1000, 0},
    {"another program puts a copy in the table's place", {"replace"}, 0, 0},
};

// The function run with the change made before it starts (point 0) or at the point-th
// call that measures the table once it has started; the calls counted when point < 0.
struct Outcome {
  std::string bytes;
  std::string atChange;  // the table's bytes right after the change
  std::vector<std::string> messages;
  std::string path;        // of the table, which the messages name
  int64_t shownCount = 0;  // the count the browser works with afterwards
  int measures = 0;
  bool changed = false;
};

Outcome RunWithChange(const Function& f, const Change& c, int point) {
  BrowserRun r(f.table);
  r.startRecord = f.current;
  const std::string path = r.Path();
  Outcome outcome;
  outcome.path = path;
  bool started = false;
  auto change = [&] {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, path);
    const ChildRun done = Other(args);
    EXPECT_EQ(done.status, 0) << Describe(done);
    outcome.atChange = r.FileBytes();
    outcome.changed = true;
  };
  r.console.betweenKeys = [&](int wait) {
    if (wait != static_cast<int>(f.keys.size())) return;
    started = true;
    if (point == 0) change();
  };
  r.files.SetFaultHook([&](platform::FileCall call, const std::string& at) {
    if (!started || call != platform::FileCall::Length || at != path) return 0;
    if (++outcome.measures == point) change();
    return 0;
  });
  EXPECT_FALSE(r.Run(f.keys)) << (r.Messages().empty() ? "" : r.Messages().back());
  r.files.SetFaultHook({});
  outcome.bytes = r.FileBytes();
  outcome.shownCount = r.session.table.header.recordCount();
  outcome.messages = r.Messages();
  return outcome;
}

TEST(OtherPrograms, ChangesBeforeAndDuringEachFunctionLeaveASoundTableAndLoseNoRecord) {
  for (const Function& f : Functions()) {
    const int measures = RunWithChange(f, Changes[0], -1).measures;
    ASSERT_GT(measures, 0) << f.what;
    for (const Change& c : Changes) {
      for (int point = 0; point <= measures; ++point) {
        SCOPED_TRACE(std::string(f.what) + ", " + c.what + ", at point " + std::to_string(point));
        const Outcome o = RunWithChange(f, c, point);
        ASSERT_TRUE(o.changed);
        std::string said;
        for (const std::string& m : o.messages) said += "\"" + m + "\" ";
        SCOPED_TRACE("messages: " + said);
        const std::string& checked = o.bytes;
        TempDir dir("other");
        dir.Write("T.DBF", checked);
        const bool replaced = c.args[0] == "replace";
        const std::string findings = CheckFindings(TABULON_CHECK_PROGRAM, dir / "T.DBF");
        if (replaced && point > 0) {
          // the copy holds the table as it stood between two writes, as after a kill there,
          // and nothing more is written into it
          EXPECT_EQ(checked, o.atChange);
          EXPECT_EQ(o.messages, std::vector<std::string>{"Not The Open Table: " + o.path});
        } else if (c.appended > 0 && point > 0 && std::string(f.what) != "a Delete pass") {
          // appended after the count was lowered and before the cut: the records left past the
          // count are counted with the appender's, one flag perhaps its 0x1A
          EXPECT_TRUE(findings.empty() || findings == "warning bad-deletion-flag\n") << findings;
        } else {
          EXPECT_EQ(findings, "");
        }
        // a cut seen after the function began, and a table grown under the moves of an
        // insert or an eradicate, stop it with the message; point 1 is where it begins
        const std::string what = f.what;
        const bool moves = what.starts_with("insert") || what.starts_with("eradicate");
        if (point >= 2 && (c.cutTo > 0 || (c.appended > 0 && moves))) {
          EXPECT_EQ(o.messages, std::vector<std::string>{dbf::TableChangedText});
        }
        // the browser goes on with the count the file has now
        if (!replaced) {
          EXPECT_EQ(o.shownCount, CountOf(checked));
        }

        // every record the table held at the change that the function itself keeps, among
        // them those the other program appended
        const std::multiset<std::string> before = CountedIds(o.atChange);
        const std::multiset<std::string> after = CountedIds(checked);
        int lost = 0;
        for (const std::string& id : before) {
          if (id.empty()) continue;  // a blank record the function appended
          const bool appended = id.starts_with("+");
          if ((appended || f.stays(std::stoi(id.substr(1)))) && !after.count(id) && ++lost <= 3)
            ADD_FAILURE() << id << " lost";
        }
        for (int id = 1; id <= c.appended; ++id)
          EXPECT_TRUE(after.count("+" + std::to_string(id))) << "+" << id << " lost";

        // nothing written past a cut but a record the function adds
        if (c.cutTo > 0) {
          const size_t own = what == "append" || what.starts_with("insert") ? RecordLength : 0;
          EXPECT_LE(checked.size(), HeaderLengthOf(checked) +
                                        static_cast<size_t>(c.cutTo) * RecordLength + own + 1);
        }
        // a change before the function starts is the table it works on: no message
        if (point == 0 && c.cutTo == 0 && std::string(c.args[0]) != "replace") {
          EXPECT_TRUE(o.messages.empty() ||
                      o.messages == std::vector<std::string>{"Done ! - Found  100005"})
              << o.messages.front();
        }
      }
    }
  }
}

// Undo after another program changed the table: it puts the bytes back only into the
// table at the path, and only where the file still holds the record.
TEST(OtherPrograms, UndoAfterAnotherProgramChangedTheTable) {
  struct UndoCase {
    Change change;
    std::string message;  // after the path, for "Not The Open Table: "
    bool undone;
  };
  const UndoCase cases[] = {
      {Changes[0], "Undone: Record #: 2, ID", true},
      {{"another program cuts to 1", {"cut", "1"}, 1, 0}, "Changed Since, Not Undone", false},
      {Changes[2], "Not The Open Table: ", false},
  };
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.change.what);
    BrowserRun r(Ids(3));
    r.startRecord = 2;
    const std::string path = r.Path();
    std::string atChange;
    r.console.betweenKeys = [&](int wait) {
      if (wait != 3) return;  // after the edit, before Ctrl-Z
      std::vector<std::string> args = c.change.args;
      args.insert(args.begin() + 1, path);
      EXPECT_EQ(Other(args).status, 0);
      atChange = r.FileBytes();
    };
    ASSERT_FALSE(r.Run({'X', KeyEnter, KeyCtrlZ}));
    // a refusal is a message; what was undone stands on row 25
    std::string said =
        r.Messages().empty() ? r.Text(25).substr(0, c.message.size()) : r.Messages().back();
    if (said.ends_with(path)) said.resize(said.size() - path.size());
    EXPECT_EQ(said, c.message);
    std::string expected = atChange;
    if (c.undone) expected[HeaderLengthOf(expected) + RecordLength + 1] = '#';
    EXPECT_EQ(r.FileBytes(), expected);
    EXPECT_EQ(CheckFindings(TABULON_CHECK_PROGRAM, path), "");
  }
}

// A lock another process holds on any byte of the table, classic or on an open file
// description, refuses every function that moves records or changes the table's end, and
// each pass that writes flags, before anything is written.
TEST(OtherPrograms, ALockAnotherProgramHoldsRefusesTheFunction) {
  const std::vector<std::pair<const char*, std::vector<int>>> functions = {
      {"append", {KeyF5, 'A'}},
      {"insert", {KeyF5, 'I'}},
      {"eradicate", {KeyF5, 'E'}},
      {"pack", {KeyF5, 'K'}},
      {"zap", {KeyF5, 'Z', 'Z'}},
      {"a Delete pass", {KeyAltC, 'D', KeyEsc, 'Y'}},
      {"an UnDelete pass", {KeyAltC, 'U', KeyEsc}},
  };
  for (const char* kind : {"classic", "ofd"}) {
    for (const auto& [what, keys] : functions) {
      SCOPED_TRACE(std::string(kind) + " lock, " + what);
      BrowserRun r(Ids(20, true));
      r.startRecord = 2;
      const std::string ready = r.dir / "ready";
      Child holder({TABULON_OTHER_PROGRAM, "lock", r.Path(), kind, ready});
      for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_TRUE(std::filesystem::exists(ready));
      ASSERT_FALSE(r.Run(keys));
      EXPECT_EQ(r.Messages(), std::vector<std::string>{dbf::TableLockedText});
      EXPECT_EQ(r.FileBytes(), r.original);
    }
  }
}

// A cut while a Delete pass writes the flags of a block: the pass stops at the next
// block with one message, instead of a read error for every record past the new end; the
// flags it wrote past the new end are cut off again, and the header counts the records.
TEST(OtherPrograms, ACutInTheMiddleOfAPassStopsItAtTheNextBlock) {
  BrowserRun r(Ids(100'000));
  const std::string path = r.Path();
  int writes = 0;
  r.files.SetFaultHook([&](platform::FileCall call, const std::string& at) {
    if (call == platform::FileCall::Write && at == path && ++writes == 50'000) {
      EXPECT_EQ(Other({"cut", path, "1000"}).status, 0);
    }
    return 0;
  });
  EXPECT_FALSE(r.Run({KeyAltC, 'D', KeyEsc, 'Y'}));
  r.files.SetFaultHook({});
  EXPECT_EQ(r.Messages(), std::vector<std::string>{dbf::TableChangedText});
  // the flags written past the new end are cut off again: the table as the cut left it,
  // its first 1,000 records deleted by the pass
  std::string expected = Ids(1000).Bytes();
  for (size_t n = 0; n < 1000; ++n) expected[HeaderLengthOf(expected) + n * RecordLength] = '*';
  EXPECT_TRUE(r.FileBytes() == expected) << r.FileBytes().size();
  EXPECT_EQ(CheckFindings(TABULON_CHECK_PROGRAM, path), "");
}

}  // namespace
}  // namespace tabulon::testing
