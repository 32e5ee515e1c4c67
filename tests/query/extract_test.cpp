// Alt-E: the matching records copied into a new table or a text file.
#include "query/extract.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser_fixture.h"
#include "dbf/format.h"
#include "platform/key_codes.h"
#include "support/check_findings.h"
#include "support/key_script.h"
#include "support/peer_readers.h"
#include "support/real_world.h"

namespace tabulon::testing {
namespace {

using K = std::vector<int>;

// Five fields: header length 32 + 5 x 32 + 1 = 193.
TableBuilder People() {
  TableBuilder b;
  b.AddField("NAME", 'C', 8).AddField("CITY", 'C', 6).AddField("AGE", 'N', 3);
  b.AddField("PAID", 'L', 1).AddField("X", 'C', 2);
  const char* names[] = {"SMITH", "JONES", "Smith", "BROWN", "KOWAL", "SMITHS", "ADAMS", "LEE"};
  for (int i = 0; i < 8; ++i)
    b.AddRecord(
        {names[i], i % 2 ? "PARIS" : "ROME", std::to_string(20 + i), "T", "x" + std::to_string(i)},
        i == 2);
  return b;
}

// Alt-E, the name, Enter.
K Named(const std::string& name) {
  return K{KeyAltE} + Keys(name) + K{KeyEnter};
}
// The condition NAME $ SMITH, then Esc to begin.
const K NameHasSmith = {KeyEnter, 'C', 'S', 'M', 'I', 'T', 'H', KeyEnter, KeyEsc};

std::string RecordsOf(const TableBuilder& b, const std::vector<int>& numbers) {
  std::string bytes;
  for (int n : numbers) bytes += RecordOf(b.Bytes(), b.headerLength(), b.recordLength(), n);
  return bytes;
}

std::string Le32(uint32_t n) {
  return {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF),
          static_cast<char>(n >> 16 & 0xFF), static_cast<char>(n >> 24)};
}

// The header area as the file stores it (no grid column of the browser in byte 18 of a
// descriptor), the matching records whole, the deleted match with its flag, 0x1A, and
// bytes 4-7 the number copied.
TEST(Extract, TableTargetIsTheStoredHeaderTheMatchingRecordsAndTheMarker) {
  const TableBuilder b = People();
  ASSERT_EQ(b.headerLength(), 193);
  BrowserRun r(b, false);
  const std::optional<browser::BrowserExit> ended = r.Run(Named("out") + NameHasSmith + K{KeyEsc});
  ASSERT_TRUE(ended);
  ASSERT_NE(r.session.table.field(2).gridColumn(), 0);
  const std::string out = r.dir.Read("out.dbf");  // the extension follows the name's case
  const std::string expected = b.Bytes().substr(0, 4) + Le32(3) + b.Bytes().substr(8, 193 - 8) +
                               RecordsOf(b, {1, 3, 6}) + "\x1A";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(r.Messages(), std::vector<std::string>{"Done ! - Found  3"});
  EXPECT_EQ(r.FileBytes(), r.original);
  EXPECT_TRUE(ended->filesChanged);  // the File list reads the directory again
  EXPECT_EQ(CheckFindings(TABULON_CHECK_PROGRAM, r.dir / "out.dbf"), "");
}

// The fixture's table replaced by other bytes and loaded again.
void Load(BrowserRun& r, const std::string& bytes) {
  r.dir.Write(r.name, bytes);
  r.original = bytes;
  r.session.table = {};
  r.session.table.path = r.Path();
  std::optional<platform::File> file = r.files.Open(r.Path(), platform::OpenMode::Read);
  ASSERT_TRUE(file);
  ASSERT_EQ(dbf::ReadTableHead(*file, r.session.table), dbf::HeadResult::Ok);
  dbf::ComputeLayout(r.session.table);
}

// A source table with its memo file beside it.
struct MemoSource {
  const char* what;
  std::string table;
  std::string memoName;
  std::string memo;
};

std::vector<MemoSource> MemoSources() {
  std::vector<MemoSource> sources;
  const std::vector<std::string> texts = {"first memo", std::string(700, 'x') + " two blocks",
                                          "third\r\nmemo"};
  {
    // dBASE III: blocks 1, 2 (two blocks) and 4
    TableBuilder b;
    b.Version(0x83).AddField("NAME", 'C', 6).AddField("NOTE", 'M', 10).EndMarker();
    b.AddRecord({"ANNA", "         1"}).AddRecord({"BERT", ""}).AddRecord({"CARL", "         2"});
    b.AddRecord({"DORA", "         4"}, true);
    sources.push_back({"dBASE III", b.Bytes(), "T.DBT", Dbase3Memo(texts)});
  }
  {
    // dBASE IV, 512-byte blocks as dbfread takes them; M and B name blocks
    TableBuilder b;
    b.Version(0x8B).AddField("NAME", 'C', 6).AddField("NOTE", 'M', 10).AddField("DATA", 'B', 10);
    b.AddRecord({"ANNA", "         1", "         4"}).AddRecord({"BERT", "         2", ""});
    b.EndMarker();
    sources.push_back({"dBASE IV", b.Bytes(), "T.DBT", Dbase4Memo(512, texts)});
  }
  {
    // FoxPro, 64-byte blocks: 8 is the first after the header
    TableBuilder b;
    b.Version(0xF5).AddField("NAME", 'C', 6).AddField("NOTE", 'M', 10);
    b.AddRecord({"ANNA", "         8"}).AddRecord({"BERT", "        21"}).EndMarker();
    sources.push_back({"FoxPro", b.Bytes(), "T.FPT", FoxProMemo(64, texts)});
    // G names blocks too (python3-dbf cannot read it)
    b = TableBuilder();
    b.Version(0xF5).AddField("NAME", 'C', 6).AddField("NOTE", 'M', 10).AddField("PIC", 'G', 10);
    b.AddRecord({"ANNA", "         8", ""}).AddRecord({"BERT", "         9", "        21"});
    b.EndMarker();
    sources.push_back({"FoxPro with a general field", b.Bytes(), "T.FPT", FoxProMemo(64, texts)});
  }
  {
    // Visual FoxPro: the backlink inside the header, block numbers in 4 binary bytes
    TableBuilder b;
    b.Version(0x30).Backlink(263).AddField("NAME", 'C', 6).AddField("NOTE", 'M', 4);
    b.AddRecord({"ANNA", std::string("\x08\0\0\0", 4)}).AddRecord({"BERT", std::string(4, '\0')});
    b.AddRecord({"CARL", std::string("\x15\0\0\0", 4)}).EndMarker();
    sources.push_back({"Visual FoxPro", b.Bytes(), "T.FPT", FoxProMemo(64, texts)});
  }
  // dBASE IV as it writes its memos: each block filled after the text with 0x1F and blanks,
  // which dbfread reads 8 bytes of
  if (const std::string missing = RealWorldMissing(); missing.empty())
    sources.push_back({"a real dBASE IV table", ReadFileBytes(RealWorldDir() + "dbase_8b.dbf"),
                       "T.DBT", ReadFileBytes(RealWorldDir() + "dbase_8b.dbt")});
  else
    std::printf("[  SKIPPED ] a real dBASE IV table: %s\n", missing.c_str());
  // the sample customers, the table the fault was found with
  const std::string examples = std::string(TABULON_SOURCE_DIR) + "/examples/";
  sources.push_back({"the sample customers", ReadFileBytes(examples + "CUSTOMER.DBF"), "T.DBT",
                     ReadFileBytes(examples + "CUSTOMER.DBT")});
  return sources;
}

// Every record of a table with memo fields, extracted: a table and a memo file that other
// readers read as they read the source, the source's block size kept, and a check that
// finds nothing.
TEST(Extract, MemoFieldsKeepTheirTextInAMemoFileOfTheSourcesFormat) {
  for (const MemoSource& source : MemoSources()) {
    SCOPED_TRACE(source.what);
    BrowserRun r(People());
    Load(r, source.table);
    r.dir.Write(source.memoName, source.memo);
    ASSERT_FALSE(r.Run(Named("MEMX") + K{KeyEsc}));
    const std::string memoTarget = source.memoName == "T.DBT" ? "MEMX.DBT" : "MEMX.FPT";
    ASSERT_TRUE(r.dir.Exists(memoTarget));
    const std::string memo = r.dir.Read(memoTarget);
    // the source's header but for the next free block
    EXPECT_EQ(memo.substr(4, 508), source.memo.substr(4, 508));
    EXPECT_EQ(CheckFindings(TABULON_CHECK_PROGRAM, r.dir / "MEMX.DBF"), "");
    int compared = 0;
    bool installed = false;
    for (PeerReader peer : {PeerReader::Dbfread, PeerReader::PythonDbf}) {
      const PeerRead theirs = ReadWithPeer(peer, r.Path());
      if (!theirs.missing.empty()) {
        std::printf("[  SKIPPED ] %s: %s\n", PeerName(peer), theirs.missing.c_str());
        continue;
      }
      installed = true;
      // a reader that refuses the source tells nothing about the copy
      if (!theirs.ok) continue;
      ++compared;
      const PeerRead copy = ReadWithPeer(peer, r.dir / "MEMX.DBF");
      EXPECT_TRUE(copy.ok) << PeerName(peer) << ": " << copy.lines;
      EXPECT_EQ(copy.lines, theirs.lines) << PeerName(peer);
    }
    if (installed) {
      EXPECT_GT(compared, 0) << "no reader read the source";
    }
  }
}

// A memo block that cannot be read is written as an empty memo and said once, after Done.
TEST(Extract, UnreadableMemoBlocksAreWrittenEmptyAndSaidOnce) {
  TableBuilder b;
  b.Version(0x83).AddField("NAME", 'C', 6).AddField("NOTE", 'M', 10).EndMarker();
  b.AddRecord({"ANNA", "         1"}).AddRecord({"BERT", "        99"});
  b.AddRecord({"CARL", "        98"});
  BrowserRun r(b);
  r.dir.Write("T.DBT", Dbase3Memo({"kept"}));
  ASSERT_FALSE(r.Run(Named("MEMX") + K{KeyEsc}));
  EXPECT_EQ(r.Messages(),
            (std::vector<std::string>{"Done ! - Found  3", "2 Memo Blocks Unreadable"}));
  const std::string out = r.dir.Read("MEMX.DBF");
  EXPECT_EQ(RecordOf(out, b.headerLength(), b.recordLength(), 1), " ANNA           1");
  EXPECT_EQ(RecordOf(out, b.headerLength(), b.recordLength(), 2), " BERT            ");
  EXPECT_EQ(r.dir.Read("MEMX.DBT"), Dbase3Memo({"kept"}));
  EXPECT_EQ(CheckFindings(TABULON_CHECK_PROGRAM, r.dir / "MEMX.DBF"), "");
}

TEST(Extract, TextTargets) {
  const TableBuilder b = People();
  struct Case {
    const char* what;
    K keys;  // after the name
    std::string expected;
  };
  const Case cases[] = {
      {"whole records with CR LF", K{'N', 'Y', KeyEsc},
       [&] {
         std::string text;
         for (int n = 1; n <= 8; ++n) text += RecordsOf(b, {n}) + "\r\n";
         return text;
       }()},
      {"CITY then NAME, no line end",
       // Down to CITY, Enter; NAME, Enter; Esc from the list, Esc in the edit box
       K{'Y', KeyDown, KeyEnter, KeyHome, KeyEnter, KeyEsc, KeyEsc, 'N', KeyEsc},
       [&] {
         std::string text;
         for (int n = 1; n <= 8; ++n) {
           const std::string record = RecordsOf(b, {n});
           text += record.substr(9, 6) + record.substr(1, 8);
         }
         return text;
       }()},
      {"a list typed in lower case names no field: whole records",
       K{'Y', KeyEsc} + Keys("city+name") + K{KeyEnter, KeyEsc, KeyEsc, 'N', KeyEsc},
       RecordsOf(b, {1, 2, 3, 4, 5, 6, 7, 8})},
      {"a one-letter field at the end of a typed list",
       K{'Y', KeyEsc} + Keys("CITY+X") + K{KeyEnter, KeyEsc, KeyEsc, 'N', KeyEsc},
       [&] {
         std::string text;
         for (int n = 1; n <= 8; ++n) {
           const std::string record = RecordsOf(b, {n});
           text += record.substr(9, 6) + record.substr(19, 2);
         }
         return text;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrowserRun r(b);
    ASSERT_FALSE(r.Run(Named("OUT.TXT") + c.keys));
    EXPECT_EQ(r.dir.Read("OUT.TXT"), c.expected);
    EXPECT_EQ(r.Messages(), std::vector<std::string>{"Done ! - Found  8"});
  }
}

TEST(Extract, AnExistingTargetIsWrittenOverOnlyAfterYes) {
  BrowserRun r(People());
  r.dir.Write("OUT.DBF", "keep");
  // No goes back to the name; Esc there cancels
  ASSERT_FALSE(r.Run(Named("OUT") + K{'N', KeyEsc}));
  EXPECT_EQ(r.dir.Read("OUT.DBF"), "keep");
  EXPECT_TRUE(r.Messages().empty());
  BrowserRun yes(People());
  yes.dir.Write("OUT.DBF", "old");
  ASSERT_FALSE(yes.Run(Named("OUT") + K{'Y', KeyEsc}));
  EXPECT_EQ(yes.dir.Read("OUT.DBF").size(),
            static_cast<size_t>(193 + 8 * People().recordLength() + 1));

  // a memo file of the target's name without its table is asked for too
  const MemoSource source = MemoSources().front();
  BrowserRun memo(People());
  Load(memo, source.table);
  memo.dir.Write(source.memoName, source.memo);
  memo.dir.Write("OUT.DBT", "lone");
  ASSERT_FALSE(memo.Run(Named("OUT") + K{'N', KeyEsc}));
  EXPECT_EQ(memo.dir.Read("OUT.DBT"), "lone");
  EXPECT_FALSE(memo.dir.Exists("OUT.DBF"));
  ASSERT_FALSE(memo.Run(Named("OUT") + K{'Y', KeyEsc}));
  EXPECT_NE(memo.dir.Read("OUT.DBT"), "lone");
  EXPECT_EQ(CheckFindings(TABULON_CHECK_PROGRAM, memo.dir / "OUT.DBF"), "");
}

TEST(Extract, TheOpenTableItselfIsNeverATarget) {
  for (const char* name : {"T.DBF", "LINK.DBF"}) {
    SCOPED_TRACE(name);
    BrowserRun r(People());
    std::filesystem::create_hard_link(r.Path(), r.dir / "LINK.DBF");
    ASSERT_FALSE(r.Run(Named(name) + K{KeyEsc}));
    EXPECT_EQ(r.FileBytes(), r.original);
    EXPECT_EQ(r.Messages(), std::vector<std::string>{"Is The Open Table: " + (r.dir / name)});
  }
}

TEST(Extract, OnlyTheTypedNameDecidesTheExtension) {
  BrowserRun r(People());
  std::filesystem::create_directory(r.dir / "data.2024");
  // a name longer than 8.3, in a directory with a dot
  ASSERT_FALSE(r.Run(Named("data.2024/Extracted_Names") + K{'Y', KeyEsc}));
  EXPECT_FALSE(std::filesystem::exists(r.dir / "data.2024/Extracted_Names"));
  EXPECT_TRUE(std::filesystem::exists(r.dir / "data.2024/Extracted_Names.dbf"));
}

// 20,000 records of 100 bytes: two blocks of the pass and of the target.
TableBuilder Wide() {
  TableBuilder b;
  b.AddField("TEXT", 'C', 99).EndMarker();
  for (int i = 1; i <= 20'000; ++i) b.AddRecord({"line " + std::to_string(i)});
  return b;
}

// Whatever stops an extract part way leaves nothing under the target's name, and a file
// of that name the user agreed to lose stands as it was; so does the open table.
TEST(Extract, NothingStandsUnderTheNameUntilTheTargetIsWhole) {
  struct Case {
    const char* what;
    bool textTarget;
    bool existing;  // OUT.* is there, and Yes lets it be written over
    // the fault hook: the call and the target's temporary or final path; the errno
    std::function<int(BrowserRun& r, platform::FileCall call, const std::string& path)> hook;
    std::string message;  // after OUT.DBF or OUT.TXT, or the whole message
  };
  auto temporary = [](const std::string& path) { return path.find("/.OUT.") != std::string::npos; };
  auto writeFails = [=](int n) {
    auto writes = std::make_shared<int>(0);
    return [=](BrowserRun&, platform::FileCall call, const std::string& path) {
      return call == platform::FileCall::Write && temporary(path) && ++*writes == n ? ENOSPC : 0;
    };
  };
  auto escAt = [](int read) {
    auto reads = std::make_shared<int>(-1);
    return [=](BrowserRun& r, platform::FileCall call, const std::string& path) {
      if (call == platform::FileCall::Create) *reads = 0;
      if (call == platform::FileCall::Read && path == r.Path() && *reads >= 0 && ++*reads == read)
        r.console.TypeAhead({KeyEsc});
      return 0;
    };
  };
  auto nameTaken = [=](BrowserRun& r, platform::FileCall call, const std::string& path) {
    if ((call == platform::FileCall::Link || call == platform::FileCall::Rename) &&
        temporary(path) && !r.dir.Exists("OUT.DBF"))
      r.dir.Write("OUT.DBF", "another program's");
    return 0;
  };
  const Case cases[] = {
      {"the target cannot be made", false, false,
       [](BrowserRun&, platform::FileCall call, const std::string&) {
         return call == platform::FileCall::Create ? EACCES : 0;
       },
       "Create Error On: "},
      {"a full disk at the first block", false, false, writeFails(1), "Write Error On: "},
      {"a full disk at the second block", false, true, writeFails(2), "Write Error On: "},
      // the records in two blocks, then the count
      {"a full disk at the count", false, true, writeFails(3), "Write Error On: "},
      {"a text target, a full disk at the second block", true, true, writeFails(2),
       "Write Error On: "},
      // after the target is made: its header read, the count read again, the first block
      {"Esc during the pass", false, true, escAt(3), " Not Written"},
      {"a text target, Esc during the pass", true, false, escAt(2), " Not Written"},
      {"the name taken meanwhile", false, false, nameTaken, " Exists, Not Written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrowserRun r(Wide());
    const std::string name = c.textTarget ? "OUT.TXT" : "OUT.DBF";
    const std::string before = c.existing ? "old" : "";
    if (c.existing) r.dir.Write(name, before);
    r.files.SetFaultHook(
        [&](platform::FileCall call, const std::string& path) { return c.hook(r, call, path); });
    K keys = Named(name);
    if (c.existing) keys = keys + K{'Y'};
    if (c.textTarget) keys = keys + K{'N', 'N'};
    keys = keys + K{KeyEsc};
    // the last Esc starts the pass, or ends the browser after an extract that never began
    r.Run(keys);
    const std::string target = r.dir / name;
    const std::string expected = c.message.back() == ' ' ? c.message + target : target + c.message;
    EXPECT_EQ(r.Messages(), std::vector<std::string>{expected});
    r.files.SetFaultHook({});
    if (c.existing) {
      EXPECT_TRUE(r.dir.Read(name) == before);
    } else if (std::string(c.what) == "the name taken meanwhile") {
      EXPECT_TRUE(r.dir.Read(name) == "another program's");
    } else {
      EXPECT_FALSE(r.dir.Exists(name));
    }
    EXPECT_TRUE(r.FileBytes() == r.original);
    // no temporary is left behind
    for (const auto& entry : std::filesystem::directory_iterator(r.dir.path()))
      EXPECT_FALSE(temporary(entry.path().string())) << entry.path();
  }
}

}  // namespace
}  // namespace tabulon::testing
