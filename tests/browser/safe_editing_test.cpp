// The browser on real data: the user's keys all count, the record chosen is the one
// changed, other programs' changes are respected, and every change can be undone.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "browser/browse_grid.h"
#include "browser/browser_fixture.h"
#include "dbf/format.h"
#include "platform/key_codes.h"
#include "support/child_process.h"

namespace tabulon::testing {
namespace {

// Builds flag, NAME and AGE as one 14-byte string: resize pads the flag and name to 11 bytes and
// the age to 3, and would cut anything longer. Record("AONES", "99") gives a blank, "AONES", five
// blanks and "99 ", so AGE starts at byte 11, the offset the tests below write to.
std::string Record(const std::string& name, const std::string& age, bool deleted = false) {
  std::string record = (deleted ? "*" : " ") + name;
  record.resize(11, ' ');
  std::string field = age;
  field.resize(3, ' ');
  return record + field;
}

// The bytes of the table file with record n replaced.
std::string WithRecord(const TableBuilder& b, int64_t n, const std::string& record) {
  std::string file = b.Bytes();
  file.replace(static_cast<size_t>(b.headerLength() + (n - 1) * b.recordLength()), record.size(),
               record);
  return file;
}

// Plays the other program: it writes through a Files object of its own and changes the bytes in
// place, so the path still names the same file. It returns void because the ASSERT macros need
// that; a failure here leaves this helper but does not stop the test that called it.
void Overwrite(const std::string& path, int64_t at, const std::string& bytes) {
  platform::Files files;
  std::optional<platform::File> file = files.Open(path, platform::OpenMode::ReadWrite);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->WriteAt(at, bytes.data(), static_cast<int64_t>(bytes.size())),
            static_cast<int64_t>(bytes.size()));
}

TEST(SafeEditing, KeysTypedWhileAMessageStandsAreAllDispatchedInOrder) {
  // The header counts 12 records, the file holds 10: the list view cannot read record 11.
  // Alt-G 5 Enter typed while its message stands goes to record 5; nothing is edited.
  TableBuilder b = Numbered(10);
  b.RecordCount(12);
  BrowserRun r(b, false);
  r.clock.whileShown = [&](std::string_view text) {
    if (text == "Read Error On Record #:  11") r.console.TypeAhead({KeyAltG, '5', KeyEnter});
  };
  ASSERT_FALSE(r.Run({}));
  EXPECT_EQ(r.FileBytes(), r.original);
  EXPECT_EQ(r.Text(25).substr(0, 5), "5/12 ");
  EXPECT_EQ(r.session.browser.currentRecord, 5);
}

TEST(SafeEditing, GoToHomeAndEndMakeThatRecordCurrent) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int64_t current;
  } cases[] = {
      {"Go to record after the cursor moved",
       {KeyDown, KeyDown, KeyDown, KeyAltG, '5', KeyEnter},
       5},
      {"End", {KeyDown, KeyEnd}, 975},
      {"Home after End", {KeyEnd, KeyUp, KeyHome}, 1},
      {"Go to the last record", {KeyAltG, '9', '7', '5', KeyEnter}, 975},
  };
  for (const Case& c : cases) {
    for (bool fieldView : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fieldView ? " field view" : " list view"));
      BrowserRun shown(Numbered(975), fieldView);
      ASSERT_FALSE(shown.Run(c.keys));
      EXPECT_EQ(shown.Text(25).substr(0, shown.Text(25).find(' ')),
                std::to_string(c.current) + "/975");
      // an edit acts on the record shown as current
      BrowserRun edited(Numbered(975), fieldView);
      ASSERT_FALSE(edited.Run(c.keys + std::vector<int>{'X', KeyEnter}));
      EXPECT_EQ(edited.FileBytes(), WithRecord(Numbered(975), c.current,
                                               " X" + edited.RecordBytes(c.current).substr(2)));
      EXPECT_EQ(edited.RecordBytes(c.current)[1], 'X');
    }
  }
}

TEST(SafeEditing, AStartRecordPastTheCountOpensRecordOneAndSaysSo) {
  BrowserRun r(Numbered(3));
  r.startRecord = 999;
  ASSERT_FALSE(r.Run({}));
  EXPECT_EQ(r.clock.shown().size(), 1u);
  EXPECT_EQ(r.clock.shown()[0].text, "Record #: 999 Not In File");
  EXPECT_EQ(r.clock.shown()[0].ticks, 18);
  EXPECT_EQ(r.Text(25).substr(0, 4), "1/3 ");
}

// On a monochrome display the grid (31) shows bold text and the text colour (7) plain:
// every current-cell colour must show in reverse video to stand out from both.
TEST(SafeEditing, MonochromeCurrentCellStandsOutForEveryType) {
  TableBuilder b;
  b.AddField("NAME", 'C', 4).AddField("PRICE", 'N', 6, 2).AddField("PAID", 'L', 1);
  b.AddField("WHEN", 'D', 8).AddField("NOTE", 'M', 10).AddField("CODE", 'X', 2);
  b.AddRecord({"AB", "  1.50", "T", "19940305", "         1", "zz"});
  for (bool fieldView : {false, true}) {
    BrowserRun r(b, fieldView, true);
    std::vector<int> keys;
    for (int f = 1; f <= 6; ++f) {
      ASSERT_FALSE(r.Run(keys));
      const browser::Cell cell = browser::CurrentCell(r.session.browser, r.session.table);
      for (int col = cell.first; col <= cell.last; ++col) {
        const int background = (r.Attr(cell.row, col) >> 4) & 7;
        EXPECT_TRUE(background != 0 && background != 1)
            << "field " << f << " column " << col << (fieldView ? " field view" : " list view");
      }
      keys.push_back(KeyTab);
    }
  }
  // a key field too
  EXPECT_EQ(browser::MarkColour(browser::KeyFieldColour, true), 0x7E);
  EXPECT_EQ(browser::MarkColour(browser::KeyFieldColour, false), browser::KeyFieldColour);
}

// What another program does between two of the user's keys, and what an edit or Del of
// record 2 then writes. Record 2's fields are written by the other program as given.
TEST(SafeEditing, ChangesByOtherProgramsBetweenTwoKeys) {
  const TableBuilder b = NameAndAge();
  const int64_t record2 = b.headerLength() + b.recordLength();
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> other;
    std::vector<int> keys;  // after PgDn to record 2 in the field view
    std::function<std::string(const std::string& path)> expected;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"an edit writes only its cell, keeping the other program's AGE",
       [&](const std::string& path) { Overwrite(path, record2 + 11, "99 "); },
       {'A', KeyEnter},
       [&](const std::string&) { return WithRecord(b, 2, Record("AONES", "99")); },
       {}},
      {"Del writes only the flag, keeping the other program's NAME",
       [&](const std::string& path) { Overwrite(path, record2 + 1, "OTHER"); },
       {KeyDel},
       [&](const std::string&) { return WithRecord(b, 2, Record("OTHER", "7", true)); },
       {}},
      {"Del switches the flag the file holds now",
       [&](const std::string& path) { Overwrite(path, record2, "*"); },
       {KeyDel},
       [&](const std::string&) { return b.Bytes(); },
       {}},
      {"a record no longer in the file is not written",
       [&](const std::string& path) {
         std::filesystem::resize_file(path, static_cast<uintmax_t>(record2 + 5));
       },
       {KeyDel},
       [&](const std::string&) { return b.Bytes().substr(0, static_cast<size_t>(record2 + 5)); },
       // the field view then shows the record again, which cannot be read
       {"Record #: 2 Not In File", "Read Error On Record #:  2"}},
      {"a table deleted meanwhile is not written",
       [&](const std::string& path) { std::filesystem::remove(path); },
       {'A', KeyEnter},
       [&](const std::string&) { return std::string(); },
       {"Not The Open Table: "}},
      {"a file renamed over the table is not written",
       [&](const std::string& path) {
         const std::string other = path + ".new";
         { std::ofstream(other) << "another file"; }
         std::filesystem::rename(other, path);
       },
       {KeyDel},
       [&](const std::string&) { return std::string("another file"); },
       {"Not The Open Table: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrowserRun r(b);
    const std::string path = r.Path();
    r.console.betweenKeys = [&](int wait) {
      if (wait == 2) c.other(path);  // after PgDn has shown record 2
    };
    ASSERT_FALSE(r.Run(std::vector<int>{KeyPgDn} + c.keys));
    const std::string now = std::filesystem::exists(path) ? r.FileBytes() : "";
    EXPECT_EQ(now, c.expected(path));
    std::vector<std::string> messages = r.Messages();
    // the path of the open table closes the messages that name it
    for (std::string& message : messages)
      if (message.ends_with(path)) message.resize(message.size() - path.size());
    EXPECT_EQ(messages, c.messages);
  }
}

// Ctrl-Z puts back the run's changes, most recent first, where the file still holds them.

// A write that fails leaves the user on the record they were on: the next key acts on it,
// never on record 1.
TEST(SafeEditing, AFailedWriteKeepsTheCurrentRecord) {
  const TableBuilder b = Numbered(5);
  const std::string cut = b.Bytes().substr(0, static_cast<size_t>(b.headerLength() + 5 * 11 - 6));
  struct Case {
    const char* what;
    std::vector<int> keys;  // on record 5, the one cut short
  };
  const Case cases[] = {
      {"an edit ended by Enter", {'C', KeyEnter}},
      {"an edit ended by Down", {'C', KeyDown}},
      {"Del", {KeyDel}},
  };
  for (const Case& c : cases) {
    for (bool fieldView : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fieldView ? " field view" : " list view"));
      BrowserRun r(b, fieldView);
      r.dir.Write(r.name, cut);
      // and the next Del is refused on record 5 again instead of flagging record 1
      ASSERT_FALSE(r.Run(std::vector<int>{KeyEnd, KeyDown, KeyDown, KeyDown, KeyDown} + c.keys +
                         std::vector<int>{KeyDel}));
      EXPECT_EQ(r.FileBytes(), cut);
      // the field view, showing record 5 again, says it cannot be read
      EXPECT_EQ(r.Text(25).substr(0, fieldView ? 26 : 4),
                fieldView ? "Read Error On Record #:  5" : "5/5 ");
    }
  }
}
TEST(SafeEditing, UndoPutsBackWhatTheChangesOverwrote) {
  const TableBuilder b = NameAndAge();
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string expected;  // the file afterwards
    std::string status;    // row 25 afterwards
    std::function<void(BrowserRun&)> other = nullptr;
  };
  const Case cases[] = {
      {"an edit", {'A', KeyEnter, KeyCtrlZ}, b.Bytes(), "Undone: Record #: 1, NAME"},
      {"a deletion flag", {KeyDel, KeyCtrlZ}, b.Bytes(), "Undone: Record #: 1, Deletion Flag"},
      {"two edits, two undos",
       {'A', KeyEnter, '5', KeyEnter, KeyCtrlZ, KeyCtrlZ},
       b.Bytes(),
       "Undone: Record #: 1, NAME"},
      {"two edits, one undo",
       {'A', KeyEnter, '5', KeyEnter, KeyCtrlZ},
       WithRecord(b, 1, Record("AMITH", "42")),
       "Undone: Record #: 1, AGE"},
      {"Alt-U from the Options menu",
       {KeyDel, KeyF1, 'U'},
       b.Bytes(),
       "Undone: Record #: 1, Deletion Flag"},
      {"nothing to undo", {KeyCtrlZ}, b.Bytes(), "Nothing To Undo"},
      {"changed since by another program",
       {'A', KeyEnter, KeyCtrlZ},
       WithRecord(b, 1, Record("BMITH", "42")),
       "Changed Since, Not Undone",
       [](BrowserRun& r) {
         const std::string path = r.Path();
         const int64_t at = NameAndAge().headerLength() + 1;
         r.console.betweenKeys = [path, at](int wait) {
           if (wait == 3) Overwrite(path, at, "B");
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrowserRun r(b);
    if (c.other) c.other(r);
    ASSERT_FALSE(r.Run(c.keys));
    EXPECT_EQ(r.FileBytes(), c.expected);
    EXPECT_EQ(r.Text(25).substr(0, c.status.size() + 1), c.status + " ");
  }
}

// A table replaced by another file after the change: Ctrl-Z writes neither the new file
// nor the old one, which another program renamed away, and says why.
TEST(SafeEditing, UndoWritesNothingIntoAReplacedTable) {
  const TableBuilder b = NameAndAge();
  const std::string edited = WithRecord(b, 1, Record("AMITH", "42"));
  const std::string replacement = Numbered(2).Bytes();
  struct Case {
    const char* what;
    bool duringUndo;  // false: between the keys, by a second process
  };
  for (const Case c :
       {Case{"replaced before Ctrl-Z", false}, Case{"replaced while it reads", true}}) {
    SCOPED_TRACE(c.what);
    BrowserRun r(b);
    const std::string path = r.Path();
    const std::string moved = r.dir / "OLD.DBF";
    const std::string fresh = r.dir / "NEW.DBF";
    r.dir.Write("NEW.DBF", replacement);
    auto replace = [&] {
      const ChildRun first = RunChild({"/bin/mv", path, moved});
      const ChildRun second = RunChild({"/bin/mv", fresh, path});
      ASSERT_EQ(first.status, 0);
      ASSERT_EQ(second.status, 0);
    };
    bool armed = false;
    r.console.betweenKeys = [&](int wait) {
      if (wait != 3) return;
      if (c.duringUndo)
        armed = true;
      else
        replace();
    };
    // the undo's first read of the table is where it compares what the change wrote
    r.files.SetFaultHook([&](platform::FileCall call, const std::string& at) {
      if (armed && call == platform::FileCall::Read && at == path) {
        armed = false;
        replace();
      }
      return 0;
    });
    ASSERT_FALSE(r.Run({'A', KeyEnter, KeyCtrlZ}));
    EXPECT_EQ(r.dir.Read("OLD.DBF"), edited);
    EXPECT_EQ(r.FileBytes(), replacement);
    const std::string status = ("Not The Open Table: " + path).substr(0, 80);
    EXPECT_EQ(r.Text(25).substr(0, status.size()), status);
  }

  // a step of a table the browser does not hold open is found by its name, and refused
  // when the name holds another file
  TempDir dir;
  platform::Files files;
  dir.Write("T.DBF", "ab");
  dbf::UndoJournal journal;
  dbf::UndoStep step(dir / "T.DBF", *files.IdentityOf(dir / "T.DBF"), "byte 0");
  step.Add(0, "a", "a");
  journal.Record(std::move(step));
  dir.Write("NEW.DBF", "ab");
  std::filesystem::rename(dir / "NEW.DBF", dir / "T.DBF");
  EXPECT_EQ(journal.UndoLast(files, nullptr).text, "Not The Open Table: " + dir / "T.DBF");
}

// Another program cuts the record off after the undo has compared it: nothing is written
// past the end the file has now.
TEST(SafeEditing, UndoWritesNothingPastACut) {
  const TableBuilder b = NameAndAge();
  BrowserRun r(b);
  const std::string path = r.Path();
  const auto cutAt = static_cast<uintmax_t>(b.headerLength() + 2 * b.recordLength());
  int stage = 0;  // 1: Ctrl-Z is next; 2: the undo has read the record
  r.console.betweenKeys = [&](int wait) {
    if (wait == 5) stage = 1;
  };
  r.files.SetFaultHook([&](platform::FileCall call, const std::string& at) {
    if (at != path) return 0;
    if (stage == 1 && call == platform::FileCall::Read) stage = 2;
    if (stage == 2 && call == platform::FileCall::Identity) {
      stage = 3;
      std::filesystem::resize_file(path, cutAt);
    }
    return 0;
  });
  ASSERT_FALSE(r.Run({KeyPgDn, KeyPgDn, 'A', KeyEnter, KeyCtrlZ}));
  EXPECT_EQ(stage, 3);
  EXPECT_EQ(r.FileBytes(), b.Bytes().substr(0, cutAt));
  EXPECT_EQ(r.Text(25).substr(0, 26), "Changed Since, Not Undone ");
}

TEST(SafeEditing, UndoJournalStaysWithinItsBudgetAndStopsAtABarrier) {
  dbf::UndoJournal journal;
  platform::Files files;
  TempDir dir;
  dir.Write("T.DBF", std::string(16, 'a'));
  // Each step carries the identity of the file it changed as well as its path.
  const platform::FileIdentity identity = *files.IdentityOf(dir / "T.DBF");
  // a change of one byte, as if written
  auto change = [&](int64_t at, char was, char now) {
    dbf::UndoStep step(dir / "T.DBF", identity, "byte " + std::to_string(at));
    step.Add(at, std::string(1, was), std::string(1, now));
    journal.Record(std::move(step));
    Overwrite(dir / "T.DBF", at, std::string(1, now));
  };
  // Byte 0 is changed before the barrier and byte 1 after it. The first undo restores byte 1; the
  // next two both meet the barrier, which is not used up by being reported, so byte 0 keeps its b.
  change(0, 'a', 'b');
  journal.RecordBarrier("Pack");
  change(1, 'a', 'c');
  EXPECT_EQ(journal.UndoLast(files, nullptr).text, "Undone: byte 1");
  EXPECT_EQ(journal.UndoLast(files, nullptr).text, "Pack Cannot Be Undone");
  EXPECT_EQ(journal.UndoLast(files, nullptr).text, "Pack Cannot Be Undone");
  EXPECT_EQ(dir.Read("T.DBF"), "b" + std::string(15, 'a'));

  // past the budget the oldest steps are dropped; the newest always stays
  dbf::UndoJournal small;
  // A step holds the old and the new bytes, two strings of half the budget, so a single step
  // already fills it and three go well past it.
  const std::string big(dbf::UndoJournal::Budget / 2, 'x');
  for (int i = 0; i < 3; ++i) {
    dbf::UndoStep step(dir / "T.DBF", identity, "big " + std::to_string(i));
    step.Add(0, big, big);
    small.Record(std::move(step));
  }
  const dbf::UndoJournal::Outcome last = small.UndoLast(files, nullptr);
  // This result shows that a step was still there to try: the 16-byte file does not hold the x's
  // the step claims to have written, so it is refused.
  EXPECT_EQ(last.result, dbf::UndoJournal::Result::ChangedSince);  // the file holds "b..."
}

TEST(SafeEditing, ValuesOtherProgramsWouldRefuse) {
  struct Case {
    char type;
    // The value is given as stored, padding included; an empty problem means it is accepted. Blank
    // numbers, dates and logicals pass. A number needs a digit, so "3." passes and ".." does not,
    // and a date needs eight digits, so "1994-3-5" fails despite its eight characters.
    std::string value;
    std::string problem;
  } cases[] = {
      {'N', "  42", ""},
      {'N', " -1.5", ""},
      {'N', "    ", ""},
      {'N', "1.2.3", "Not A Number"},
      {'N', "12a", "Not A Number"},
      {'N', " - ", "Not A Number"},
      {'F', "3.", ""},
      {'F', "..", "Not A Number"},
      {'D', "19940305", ""},
      {'D', "        ", ""},
      {'D', "1994035 ", "Not A Date"},
      {'D', "1994-3-5", "Not A Date"},
      {'L', "T", ""},
      {'L', "n", ""},
      {'L', "?", ""},
      {'L', " ", ""},
      {'L', "X", "Not A Logical"},
      {'C', "anything 1.2.3", ""},
  };
  for (const Case& c : cases) {
    dbf::FieldDescriptor field;
    // Byte 11 of a field descriptor is its type; nothing else is set, so the verdict rests on type
    // and value.
    field.bytes[11] = static_cast<uint8_t>(c.type);
    EXPECT_EQ(dbf::ValueProblem(field, c.value), c.problem) << c.type << " '" << c.value << "'";
  }
}

// A real read-only file: a file system mounted read-only when the tests run as root,
// else a file without write permission.
class ReadOnlyTable {
 public:
  explicit ReadOnlyTable(const std::string& bytes) {
    // Root may write to a file whatever its permission bits say, so only a read-only mount refuses
    // it.
    if (::geteuid() == 0) {
      // Kept apart from ready_, because the remount below can fail after this mount has succeeded,
      // and the destructor must still unmount.
      mounted_ = ::mount("tabulon", dir_.path().c_str(), "tmpfs", 0, "size=1m") == 0;
      if (!mounted_) return;
      dir_.Write("RO.DBF", bytes);
      // The table has to be written between the two mounts: before the first it would be hidden
      // beneath the new file system, and after the remount the write would be refused.
      ready_ = ::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    } else {
      dir_.Write("RO.DBF", bytes);
      std::filesystem::permissions(dir_ / "RO.DBF", std::filesystem::perms::owner_read);
      ready_ = true;
    }
  }
  // The destructor body runs before the members are destroyed, so the file system is gone from the
  // directory before dir_ is.
  ~ReadOnlyTable() {
    if (mounted_) ::umount(dir_.path().c_str());
  }
  bool ready() const { return ready_; }
  std::string path() const { return dir_ / "RO.DBF"; }

 private:
  TempDir dir_;
  bool mounted_ = false;
  bool ready_ = false;
};

TEST(SafeEditing, ReadOnlyTableIsShownAndNeverWritten) {
  const TableBuilder b = NameAndAge();
  ReadOnlyTable ro(b.Bytes());
  // Even root may be refused a mount, in a container for example; the test is then skipped, not
  // failed.
  if (!ro.ready()) GTEST_SKIP() << "no read-only file system could be mounted here";
  Scenario s;
  ASSERT_FALSE(s.Run(ro.path(), {KeyEsc, KeyEnter, KeyDel, 'A', KeyEnter}));
  EXPECT_NE(s.Text(25).find(" Read Only Search: "), std::string::npos) << s.Text(25);
  // The keys hold two attempts to change the table, Del and a typed A, and exactly two messages
  // are expected. The extra parentheses keep the commas of the braced list from splitting the
  // macro's arguments.
  EXPECT_EQ(s.Messages(),
            (std::vector<std::string>{"Read Only: " + ro.path(), "Read Only: " + ro.path()}));
  EXPECT_EQ(ReadFileBytes(ro.path()), b.Bytes());
}

}  // namespace
}  // namespace tabulon::testing
