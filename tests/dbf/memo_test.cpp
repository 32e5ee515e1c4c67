/*
 * Checks ReadMemo on small tables and memo files built in a temporary directory, some of them
 * damaged in one chosen way. The usual path writes both files, opens the table, reads its head,
 * computes the layout and loads record 1, in that order; ReadMemo then takes the block reference
 * from the loaded record and finds and opens the memo file itself. Hooks on the Files object watch
 * its calls or make them fail.
 */
#include "dbf/memo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dbf/format.h"
#include "dbf/record_access.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

namespace tabulon::dbf {
namespace {

using testing::TableBuilder;
using testing::TempDir;

// Overwrites bytes already in s, lowest first, and does not grow it, so at + bytes must stay
// within s; bytes may be at most 4. 5000 is 0x1388 and becomes 88 13 00 00.
void PutLe(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
// Highest byte first, as FoxPro memo files keep their numbers: 100000 becomes 00 01 86 A0.
void PutBe(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
}
using testing::Dbase3Memo;
using testing::Dbase4Memo;
using testing::FoxProMemo;

// A table with one memo field of fieldLength bytes holding the reference, and the memo file.
struct MemoTable {
  MemoTable(uint8_t version, std::string_view reference, const std::string& memoName,
            const std::string& memoBytes, int fieldLength = 10) {
    // A level-7 table's memo reference reads as any other's: here only its version byte,
    // put in after loading, differs from dBASE IV's.
    const bool level7 = version == 0x8C;
    TableBuilder b;
    b.Version(level7 ? 0x8B : version).AddField("NAME", 'C', 4).AddField("NOTE", 'M', fieldLength);
    b.AddRecord({"abcd", std::string(reference)});
    dir.Write("T.DBF", b.Bytes());
    // An empty name means no memo file at all, while a name with empty bytes makes a file of 0
    // bytes; the two give different statuses.
    if (!memoName.empty()) dir.Write(memoName, memoBytes);
    table.path = dir / "T.DBF";
    table.handle = *files.Open(table.path, platform::OpenMode::Read);
    EXPECT_EQ(ReadTableHead(table.handle, table), HeadResult::Ok);
    if (level7) table.header.bytes[0] = version;
    ComputeLayout(table);
    EXPECT_EQ(ReadRecord(table, 1), 0);
  }
  MemoRead Read() { return ReadMemo(files, table, 2); }

  // Members are destroyed in reverse order, so the table with its open handle goes first and the
  // directory last.
  TempDir dir;
  platform::Files files;
  Table table;
};

// Right-aligns n in the ten characters of a text reference. n must print in ten characters or
// fewer, or the unsigned subtraction would wrap.
std::string Digits(int64_t n) {
  std::string s = std::to_string(n);
  return std::string(10 - s.size(), ' ') + s;
}

TEST(Memo, EachFormatReadsItsBlocksAndGivesClearMessages) {
  const std::string longText = std::string(700, 'x') + "\r\nend";
  std::string badMark = Dbase4Memo(512, {"text"});
  // Block 1 starts at byte 512, and a dBASE IV block must begin with its mark.
  badMark[512] = '\0';
  std::string shortLength = Dbase4Memo(512, {"text"});
  // The length stands 4 bytes into the block and counts the block's 8 header bytes, so 3 is too
  // small for any memo.
  PutLe(shortLength, 516, 3, 4);
  std::string longLength = Dbase4Memo(512, {"text"});
  PutLe(longLength, 516, 5000, 4);
  std::string foxType = FoxProMemo(64, {"text"});
  // With blocks of 64 bytes, the first one after the 512-byte header is number 8, as 8 * 64 = 512.
  // Its first four bytes are the type, here one the reader does not know.
  PutBe(foxType, 512, 7, 4);
  std::string foxLength = FoxProMemo(64, {"text"});
  PutBe(foxLength, 516, 100000, 4);
  std::string foxNoSize = FoxProMemo(64, {"text"});
  // Bytes 6 and 7 of the header hold the block size; with 0 there, no block number could be turned
  // into an offset.
  PutBe(foxNoSize, 6, 0, 2);
  // The added text falls at the start of block 2 and runs to the end of the file with no end
  // marker.
  std::string unended = Dbase3Memo({"first"}) + "last, no marker";
  // A single 0x1A is half of the two-byte marker, but at the end of the file it is still left out
  // of the text.
  std::string halfMarker = Dbase3Memo({"first"}) + "last\x1A";

  struct Case {
    std::string what;
    uint8_t version;
    std::string reference, memoName, memo;
    MemoStatus status;
    std::string textOrMessage;
    // Four in the Visual FoxPro rows, whose reference is a binary little-endian number rather than
    // digits.
    int fieldLength = 10;
  };
  // Binary references give their length, since their zero bytes would otherwise end the string.
  // Number 9 is the second memo there, because "a" and its 8-byte header fit in block 8. The
  // number is unsigned, so FF FF FF FF is 4294967295, not -1.
  const std::vector<Case> cases = {
      {"dBASE III", 0x83, Digits(1), "T.DBT", Dbase3Memo({"one\r\ntwo", "b"}), MemoStatus::Text,
       "one\r\ntwo"},
      {"dBASE III over blocks", 0x83, Digits(2), "T.DBT", Dbase3Memo({"a", longText, "c"}),
       MemoStatus::Text, longText},
      {"dBASE III leading zeros", 0x83, "0000000003", "T.DBT", Dbase3Memo({"a", "b", "c"}),
       MemoStatus::Text, "c"},
      {"dBASE III ended by the file", 0x83, Digits(2), "T.DBT", unended, MemoStatus::Text,
       "last, no marker"},
      {"dBASE III half a marker at the end", 0x83, Digits(2), "T.DBT", halfMarker, MemoStatus::Text,
       "last"},
      {"blanks", 0x83, "", "T.DBT", Dbase3Memo({"a"}), MemoStatus::Empty, "Empty Memo"},
      {"zero", 0x83, "         0", "T.DBT", Dbase3Memo({"a"}), MemoStatus::Empty, "Empty Memo"},
      {"negative", 0x83, "        -1", "T.DBT", Dbase3Memo({"a"}), MemoStatus::BadNumber,
       "Bad Memo Block Number: -1"},
      {"not digits", 0x83, "      1x2 ", "T.DBT", Dbase3Memo({"a"}), MemoStatus::BadNumber,
       "Bad Memo Block Number: 1x2"},
      {"beyond the file", 0x83, Digits(2), "T.DBT", Dbase3Memo({"a"}), MemoStatus::BeyondFile,
       "Memo Block Beyond File: 2"},
      {"far beyond", 0x83, "9999999999", "T.DBT", Dbase3Memo({"a"}), MemoStatus::BeyondFile,
       "Memo Block Beyond File: 9999999999"},
      {"memo file of 0 bytes", 0x83, Digits(1), "T.DBT", "", MemoStatus::EmptyFile,
       "Memo File Empty: T.DBT"},
      {"no memo file", 0x83, Digits(1), "", "", MemoStatus::NoMemoFile, "No Memo File For: T.DBF"},
      {"version without memo file", 0x03, Digits(1), "T.DBT", Dbase3Memo({"a"}),
       MemoStatus::NoMemoFormat, "No Memo File For Version 03"},
      {"dBASE IV", 0x8B, Digits(1), "T.DBT", Dbase4Memo(512, {"First memo\r\n"}), MemoStatus::Text,
       "First memo\r\n"},
      {"dBASE IV blocks of 1024", 0x8B, Digits(2), "T.DBT",
       Dbase4Memo(1024, {"a", std::string(1500, 'q')}), MemoStatus::Text, std::string(1500, 'q')},
      {"level 7", 0x8C, Digits(1), "T.DBT", Dbase4Memo(512, {"seven"}), MemoStatus::Text, "seven"},
      {"dBASE IV without its mark", 0x8B, Digits(1), "T.DBT", badMark, MemoStatus::Damaged,
       "Memo Block Damaged: 1"},
      {"dBASE IV length below its header", 0x8B, Digits(1), "T.DBT", shortLength,
       MemoStatus::Damaged, "Memo Block Damaged: 1"},
      {"dBASE IV length past the file", 0x8B, Digits(1), "T.DBT", longLength,
       MemoStatus::LengthBeyondFile, "Memo Length Beyond File: 1"},
      {"FoxPro", 0xF5, Digits(8), "T.FPT", FoxProMemo(64, {"fox\r\npro"}), MemoStatus::Text,
       "fox\r\npro"},
      {"FoxPro block in the header", 0xF5, Digits(7), "T.FPT", FoxProMemo(64, {"x"}),
       MemoStatus::InHeader, "Memo Block In Header: 7"},
      {"FoxPro unknown type", 0xF5, Digits(8), "T.FPT", foxType, MemoStatus::Damaged,
       "Memo Block Damaged: 8"},
      {"FoxPro length past the file", 0xF5, Digits(8), "T.FPT", foxLength,
       MemoStatus::LengthBeyondFile, "Memo Length Beyond File: 8"},
      {"FoxPro block size 0", 0xF5, Digits(8), "T.FPT", foxNoSize, MemoStatus::BadFileHeader,
       "Bad Memo File Header: T.FPT"},
      {"FoxPro file shorter than its header", 0xF5, Digits(8), "T.FPT", std::string(100, '\0'),
       MemoStatus::BadFileHeader, "Bad Memo File Header: T.FPT"},
      {"Visual FoxPro binary number", 0x30, std::string("\x09\0\0\0", 4), "T.FPT",
       FoxProMemo(64, {"a", "binary"}), MemoStatus::Text, "binary", 4},
      {"Visual FoxPro zero", 0x30, std::string(4, '\0'), "T.FPT", FoxProMemo(64, {"a"}),
       MemoStatus::Empty, "Empty Memo", 4},
      {"Visual FoxPro blanks", 0x31, "    ", "T.FPT", FoxProMemo(64, {"a"}), MemoStatus::Empty,
       "Empty Memo", 4},
      {"Visual FoxPro beyond", 0x30, std::string("\xFF\xFF\xFF\xFF", 4), "T.FPT",
       FoxProMemo(64, {"a"}), MemoStatus::BeyondFile, "Memo Block Beyond File: 4294967295", 4},
  };
  for (const Case& c : cases) {
    MemoTable t(c.version, c.reference, c.memoName, c.memo, c.fieldLength);
    const std::string tableBefore = t.dir.Read("T.DBF");
    std::set<platform::FileCall> calls;
    // Set after the table is loaded, so the calls collected start with those of ReadMemo.
    // Returning 0 lets each call go on as usual.
    t.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
      calls.insert(call);
      return 0;
    });
    const MemoRead read = t.Read();
    EXPECT_EQ(read.status, c.status) << c.what;
    const std::string shown = c.status == MemoStatus::Text ? read.text : MemoMessage(read, t.table);
    EXPECT_EQ(shown, c.textOrMessage) << c.what;
    // reading writes nothing, anywhere
    for (platform::FileCall writing :
         {platform::FileCall::Create, platform::FileCall::Write, platform::FileCall::Truncate,
          platform::FileCall::Rename, platform::FileCall::Remove, platform::FileCall::SetTimes})
      EXPECT_EQ(calls.count(writing), 0u) << c.what;
    EXPECT_EQ(t.dir.Read("T.DBF"), tableBefore) << c.what;
    if (!c.memoName.empty()) {
      EXPECT_EQ(t.dir.Read(c.memoName), c.memo) << c.what;
    }
  }
}

TEST(Memo, LongerThanTheLimitIsRefused) {
  std::string memo = FoxProMemo(64, {"x"});
  PutBe(memo, 516, static_cast<uint32_t>(MaxMemoBytes + 1), 4);
  MemoTable t(0xF5, Digits(8), "T.FPT", memo);
  // The file grows to hold exactly the claimed length after the 512-byte header and the block's
  // own 8 bytes, so the length does not run past the file and only the limit can refuse it.
  std::filesystem::resize_file(t.dir / "T.FPT", 512 + 8 + MaxMemoBytes + 1);
  const MemoRead read = t.Read();
  EXPECT_EQ(read.status, MemoStatus::TooLong);
  EXPECT_EQ(MemoMessage(read, t.table), "Memo Too Long: 8");
}

TEST(Memo, NotAMemoField) {
  MemoTable t(0x83, Digits(1), "T.DBT", Dbase3Memo({"a"}));
  // Calls ReadMemo itself because Read is fixed to field 2; field 1 is NAME, of type C.
  const MemoRead read = ReadMemo(t.files, t.table, 1);
  EXPECT_EQ(read.status, MemoStatus::NotMemoField);
  EXPECT_EQ(MemoMessage(read, t.table), "Not A Memo Field");
}

TEST(Memo, FileCallFailuresGiveTheirMessages) {
  struct Case {
    platform::FileCall call;
    int error;
    std::string message;
  };
  const Case cases[] = {
      {platform::FileCall::Open, EACCES, "Open Error On: "},
      {platform::FileCall::Read, EIO, "Read Error On Memo: "},
      {platform::FileCall::Length, EIO, "Read Error On Memo: "},
  };
  for (const Case& c : cases) {
    MemoTable t(0x83, Digits(1), "T.DBT", Dbase3Memo({"a"}));
    // The hook returns the error a call is to fail with, or 0 for none. Only paths ending in .DBT
    // are hit, so the table's own calls are left alone.
    t.files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
      return call == c.call && path.ends_with(".DBT") ? c.error : 0;
    });
    // These messages end in the memo file's full path, unlike Memo File Empty, which gives the
    // name alone.
    EXPECT_EQ(MemoMessage(t.Read(), t.table), c.message + (t.dir / "T.DBT")) << c.message;
  }
}

TEST(Memo, MemoFileIsFoundInEitherCase) {
  struct Case {
    std::string tableName, memoName;
    uint8_t version;
  };
  const Case cases[] = {
      {"T.DBF", "T.DBT", 0x83}, {"T.DBF", "T.dbt", 0x83}, {"t.dbf", "t.DBT", 0x83},
      {"t.dbf", "t.dbt", 0x8B}, {"T.DBF", "T.fpt", 0xF5}, {"a.b.Dbf", "a.b.DBT", 0x83},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const bool foxPro = c.version == 0xF5;
    TableBuilder b;
    // The first memo is block 8 in a FoxPro file of 64-byte blocks and block 1 in the other
    // formats.
    b.Version(c.version).AddField("NOTE", 'M', 10).AddRecord({Digits(foxPro ? 8 : 1)});
    dir.Write(c.tableName, b.Bytes());
    dir.Write(c.memoName, foxPro              ? FoxProMemo(64, {"found"})
                          : c.version == 0x8B ? Dbase4Memo(512, {"found"})
                                              : Dbase3Memo({"found"}));
    platform::Files files;
    Table table;
    table.path = dir / c.tableName;
    table.handle = *files.Open(table.path, platform::OpenMode::Read);
    ASSERT_EQ(ReadTableHead(table.handle, table), HeadResult::Ok);
    ComputeLayout(table);
    ASSERT_EQ(ReadRecord(table, 1), 0);
    const MemoRead read = ReadMemo(files, table, 1);
    EXPECT_EQ(read.memoPath, dir / c.memoName) << c.memoName;
    EXPECT_EQ(read.text, "found") << c.memoName;
  }
}

TEST(Memo, CandidatesFollowTheTableName) {
  struct Case {
    std::string table;
    MemoFormat format;
    std::vector<std::string> paths;
  };
  // The extension in the table's own case comes first, then the other case; a table without an
  // extension gets upper case first. The dot in d.x belongs to the directory and must not be taken
  // for the start of an extension.
  const Case cases[] = {
      {"d/T.DBF", MemoFormat::Dbase3, {"d/T.DBT", "d/T.dbt"}},
      {"d/t.dbf", MemoFormat::Dbase4, {"d/t.dbt", "d/t.DBT"}},
      {"d/t.dbf", MemoFormat::FoxPro, {"d/t.fpt", "d/t.FPT"}},
      {"d.x/NAME", MemoFormat::Dbase3, {"d.x/NAME.DBT", "d.x/NAME.dbt"}},
      {"d/T.DBF", MemoFormat::None, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(MemoPathCandidates(c.table, c.format), c.paths) << c.table;
}

}  // namespace
}  // namespace tabulon::dbf
