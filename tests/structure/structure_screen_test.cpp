#include "structure/structure_screen.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/key_codes.h"
#include "support/scenario.h"
#include "support/table_builder.h"

namespace tabulon::testing {
namespace {

TableBuilder Orders() {
  TableBuilder b;
  b.AddField("ORDNO", 'N', 6).AddField("CUSTNO", 'N', 6).AddField("PRICE", 'N', 10, 2);
  b.AddRecord({"     1", "    10", "     12.50"});
  b.AddRecord({"     2", "    11", "      3.00"});
  return b;
}

TEST(StructureScreen, ShowsFieldLinesIndexesAndTheHeaderSummary) {
  Scenario s;
  TableBuilder b;
  b.AddField("NAME", 'C', 300).AddField("PRICE", 'N', 10, 2).AddField("WHEN", 'D', 8);
  b.AddRecord({"A", "1", "19940305"});
  s.dir.Write("ONE.DBF", b.Bytes());
  s.dir.Write("ONE.NTX", NtxWithKey("PRICE"));
  ASSERT_FALSE(s.Run(s.dir / "ONE.DBF", {}));
  EXPECT_TRUE(s.ScreenShows("NAME       C  300"));
  EXPECT_TRUE(s.ScreenShows("PRICE      N   10  2"));
  EXPECT_TRUE(s.ScreenShows("WHEN       D    8"));
  EXPECT_TRUE(s.ScreenShows("Matching Index:"));
  EXPECT_TRUE(s.ScreenShows(">ONE.NTX"));
  EXPECT_EQ(s.Text(25), "Updated: 3\\5\\94, 1 Records Length 319 , Fields: 3");
  EXPECT_EQ(s.Text(1).substr(0, 40), "Enter=View/Edit,Help(F1),FldUse(F2),Chng");
  EXPECT_TRUE(s.session.table.field(2).keyField());
  EXPECT_FALSE(s.session.table.field(1).keyField());
  EXPECT_TRUE(s.Messages().empty());
}

TEST(StructureScreen, RecordLengthThatDisagreesIsReportedAndTheScreenStillShows) {
  Scenario s;
  s.dir.Write("BAD.DBF", Orders().RecordLength(24).Bytes());
  ASSERT_FALSE(s.Run(s.dir / "BAD.DBF", {KeyEsc}));  // Esc leaves "No Matching Index"
  // the flag and the fields take 1 + 6 + 6 + 10 = 23 bytes
  EXPECT_TRUE(s.Shown("DBF Record Length Wrong! Header 24, Fields 23"));
  EXPECT_TRUE(s.ScreenShows("ORDNO      N    6"));
}

TEST(StructureScreen, HeaderWithoutFieldsShowsOnlyTheIndexHeading) {
  Scenario s;
  s.dir.Write("EMPTY.DBF", TableBuilder().HeaderLength(33).RecordLength(1).Bytes());
  // Esc leaves "No Matching Index"; the one-line list is shown, not chosen at once
  ASSERT_FALSE(s.Run(s.dir / "EMPTY.DBF", {KeyEsc}));
  EXPECT_EQ(s.Text(25), "Updated: 3\\5\\94, 0 Records Length 1 , Fields: 0");
  EXPECT_TRUE(s.ScreenShows("Matching Index:"));
  EXPECT_FALSE(s.ScreenShows("No Records, Append?"));
  // declining the append question comes back to the screen, and Esc leaves it
  Scenario t;
  t.dir.Write("EMPTY.DBF", TableBuilder().HeaderLength(33).RecordLength(1).Bytes());
  t.RunToEnd(t.dir / "EMPTY.DBF", {KeyEsc, KeyEnter, KeyEsc, KeyEsc});
  EXPECT_EQ(t.dir.Read("EMPTY.DBF"), TableBuilder().HeaderLength(33).RecordLength(1).Bytes());
}

TEST(StructureScreen, EscEndsWithOneTableAndReturnsToTheListWithSeveral) {
  {
    Scenario s;
    s.dir.Write("ORDERS.DBF", Orders().Bytes());
    s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
    s.RunToEnd(s.dir.path(), {KeyEsc});
    EXPECT_EQ(s.exitStatus, 0);
  }
  {
    Scenario s;
    s.dir.Write("ORDERS.DBF", Orders().Bytes());
    s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
    s.dir.Write("OTHER.DBF", Orders().Bytes());
    ASSERT_FALSE(s.Run(s.dir.path(), {KeyEnter, KeyEsc}));
    EXPECT_TRUE(s.ScreenShows("2 DBFs, "));
    EXPECT_EQ(s.session.selectedIndex, 1);
  }
}

TEST(StructureScreen, KeysWithoutAnActionOpenTheOptionsMenu) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {KeyF6}));
  EXPECT_TRUE(s.ScreenShows("Options:"));
  EXPECT_TRUE(s.ScreenShows("Del=Erase(On Index)"));
}

TEST(StructureScreen, EmptyTableOffersToAppendAFirstRecord) {
  Scenario s;
  TableBuilder empty;
  empty.AddField("ORDNO", 'N', 6).AddField("NAME", 'C', 4).EndMarker();
  s.dir.Write("NEW.DBF", empty.Bytes());
  s.dir.Write("NEW.NTX", NtxWithKey("ORDNO"));
  ASSERT_FALSE(s.Run(s.dir / "NEW.DBF", {KeyEnter, 'Y'}));
  std::string bytes = s.dir.Read("NEW.DBF");
  ASSERT_EQ(bytes.size(), static_cast<size_t>(empty.headerLength() + empty.recordLength()));
  EXPECT_EQ(bytes.substr(static_cast<size_t>(empty.headerLength())), std::string(11, ' '));
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(bytes.substr(0, 4), empty.Bytes().substr(0, 4));
  EXPECT_TRUE(s.ScreenShows("1/1 Active"));
}

TEST(StructureScreen, DecliningTheAppendReturnsToTheScreen) {
  Scenario s;
  TableBuilder empty;
  empty.AddField("ORDNO", 'N', 6);
  s.dir.Write("NEW.DBF", empty.Bytes());
  s.dir.Write("NEW.NTX", NtxWithKey("ORDNO"));
  ASSERT_FALSE(s.Run(s.dir / "NEW.DBF", {KeyEnter, 'N'}));
  EXPECT_EQ(s.dir.Read("NEW.DBF"), empty.Bytes());
  EXPECT_TRUE(s.ScreenShows("ORDNO      N    6"));
}

TEST(StructureScreen, AppendNeverWritesOverBytesStoredAfterTheHeader) {
  // A damaged count of 0 over stored records: the blank record would replace record 1.
  Scenario s;
  TableBuilder damaged = Orders();
  damaged.RecordCount(0).EndMarker();
  s.dir.Write("LOST.DBF", damaged.Bytes());
  s.dir.Write("LOST.NTX", NtxWithKey("ORDNO"));
  ASSERT_FALSE(s.Run(s.dir / "LOST.DBF", {KeyEnter, 'Y'}));
  EXPECT_EQ(s.dir.Read("LOST.DBF"), damaged.Bytes());
  EXPECT_TRUE(s.Shown("Data Follows Header, Not Appended!"));
  EXPECT_TRUE(s.ScreenShows("ORDNO      N    6"));
}

TEST(StructureScreen, FailingAppendLeavesTheTableAsItWas) {
  for (int failingWrite : {1, 2}) {
    Scenario s;
    TableBuilder empty;
    empty.AddField("ORDNO", 'N', 6).EndMarker();
    s.dir.Write("NEW.DBF", empty.Bytes());
    s.dir.Write("NEW.NTX", NtxWithKey("ORDNO"));
    int writes = 0;
    s.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
      return call == platform::FileCall::Write && ++writes == failingWrite ? EIO : 0;
    });
    ASSERT_FALSE(s.Run(s.dir / "NEW.DBF", {KeyEnter, 'Y'}));
    EXPECT_TRUE(s.Shown("Write Error On Record #:  1")) << failingWrite;
    EXPECT_EQ(s.dir.Read("NEW.DBF"), empty.Bytes()) << failingWrite;
    EXPECT_TRUE(s.ScreenShows("ORDNO      N    6")) << failingWrite;
  }
}

TEST(StructureScreen, LoadFailuresAreReportedAndTheProgramGoesOn) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // before the path
  } cases[] = {
      {"shorter than a header", std::string(20, '\x03'), "Read Error On Header: "},
      {"descriptors cut short", Orders().Bytes().substr(0, 40), "Read Error On Fields: "},
  };
  for (const auto& c : cases) {
    Scenario s;
    s.dir.Write("BAD.DBF", c.bytes);
    s.dir.Write("GOOD.DBF", Orders().Bytes());
    ASSERT_FALSE(s.Run(s.dir.path(), {KeyEnter})) << c.what;
    EXPECT_TRUE(s.Shown(c.message + s.dir.path() + "/BAD.DBF")) << c.what;
    EXPECT_TRUE(s.ScreenShows("2 DBFs, ")) << c.what;
  }
}

TEST(StructureScreen, ALoneTableThatCannotBeLoadedLeavesTheListShown) {
  Scenario s;
  s.dir.Write("BAD.DBF", std::string(10, 'x'));
  ASSERT_FALSE(s.Run(s.dir.path(), {}));
  EXPECT_EQ(s.Messages().size(), 1u);
  EXPECT_TRUE(s.ScreenShows("1 DBFs, 10 Bytes"));
}

TEST(StructureScreen, OpenErrorRereadsTheDirectory) {
  Scenario s;
  s.dir.Write("A.DBF", Orders().Bytes());
  s.dir.Write("B.DBF", Orders().Bytes());
  s.files.SetFaultHook([](platform::FileCall call, const std::string& path) {
    return call == platform::FileCall::Open && path.ends_with("A.DBF") ? EACCES : 0;
  });
  ASSERT_FALSE(s.Run(s.dir.path(), {KeyEnter}));
  EXPECT_TRUE(s.Shown("Open Error On: " + s.dir.path() + "/A.DBF"));
  EXPECT_TRUE(s.ScreenShows("2 DBFs, "));
}

TEST(StructureScreen, ALoneTableTheBrowserCannotOpenEndsUpWaitingOnTheList) {
  Scenario s;
  s.dir.Write("A.DBF", Orders().Bytes());
  s.dir.Write("A.NTX", NtxWithKey("ORDNO"));
  int opens = 0;
  // the Structure screen reads the table; every open after that fails
  s.files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
    return call == platform::FileCall::Open && path.ends_with("A.DBF") && ++opens > 1 ? EACCES : 0;
  });
  ASSERT_FALSE(s.Run(s.dir / "A.DBF,2", {}));
  // the browser's open error, then the Structure screen's; then it waits for the user
  EXPECT_EQ(s.Messages().size(), 2u);
}

TEST(StructureScreen, DelOnAnIndexLineDeletesTheFileAfterYes) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  s.dir.Write("OTHER.DBF", Orders().Bytes());
  // lines: 3 fields, "Matching Index:", then the index line (5)
  ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {KeyEnd, KeyDel, 'Y'}));
  EXPECT_FALSE(s.dir.Exists("ORDERS.NTX"));
  EXPECT_TRUE(s.ScreenShows("No Matching Index"));
}

TEST(StructureScreen, AnIndexFileThatCannotBeDeletedIsReported) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  s.files.SetFaultHook([](platform::FileCall call, const std::string&) {
    return call == platform::FileCall::Remove ? EACCES : 0;
  });
  ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {KeyEnd, KeyDel, 'Y'}));
  EXPECT_TRUE(s.dir.Exists("ORDERS.NTX"));
  EXPECT_EQ(s.Messages(),
            std::vector<std::string>{"Delete Error On: " + s.dir.path() + "/ORDERS.NTX"});
  // the list is built again and still names the index
  EXPECT_TRUE(s.ScreenShows(">ORDERS.NTX"));
}

TEST(StructureScreen, FileSizeThatDisagreesWithTheHeaderIsReportedAndTheTableOpens) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> messages;
  };
  const std::string orders = Orders().Bytes();
  const Case cases[] = {
      {"agrees", orders, {}},
      {"an end-of-file marker after the records", orders + "\x1A", {}},
      {"the header counts more records than the file holds",
       Orders().RecordCount(5).Bytes(),
       {"ORDERS.DBF Header= 5, Actual= 2"}},
      {"stray bytes after the records", orders + "xy", {"ORDERS.DBF Bad File Size"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.dir.Write("ORDERS.DBF", c.bytes);
    s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
    ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {}));
    EXPECT_EQ(s.Messages(), c.messages);
    for (const std::string& message : c.messages) EXPECT_TRUE(s.Shown(message));
    EXPECT_TRUE(s.ScreenShows("ORDNO      N    6"));
  }
}

TEST(StructureScreen, EnterOnAnIndexLineShowsItsHeader) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {KeyEnd, KeyEnter}));
  EXPECT_TRUE(s.ScreenShows("Key: ORDNO"));
  EXPECT_TRUE(s.ScreenShows("Key Length = 6"));
}

TEST(StructureScreen, EnterOnAnIndexLineWhoseFileWasDeletedReportsIt) {
  Scenario t;
  t.dir.Write("ORDERS.DBF", Orders().Bytes());
  t.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  int opens = 0;
  t.files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
    // the index is readable while the table loads, gone when the line is chosen
    return call == platform::FileCall::Open && path.ends_with(".NTX") && ++opens > 1 ? ENOENT : 0;
  });
  ASSERT_FALSE(t.Run(t.dir / "ORDERS.DBF", {KeyEnd, KeyEnter}));
  EXPECT_TRUE(t.Shown("Open Error On: " + t.dir.path() + "/ORDERS.NTX"));
  EXPECT_TRUE(t.ScreenShows("ORDNO      N    6"));
}

TEST(StructureScreen, InsOnAnIndexLineSearchesTheDirectory) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  s.dir.Write("ZZ.NTX", NtxWithKey("CUSTNO"));
  ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", {KeyEnd, KeyIns}));
  EXPECT_TRUE(s.Shown("Index Search"));
  EXPECT_TRUE(s.ScreenShows(">ZZ.NTX"));
}

TEST(StructureScreen, F5StartsTheExternalEditorWithThePathAsOneArgument) {
  Scenario s;
  s.dir.Write("my table.DBF", Orders().Bytes());
  s.dir.Write("zz.DBF", Orders().Bytes());
  s.processes.environment["TABULON_ZEPHO"] = "myeditor";
  ASSERT_FALSE(s.Run(s.dir.path(), {KeyEnter, KeyEsc, KeyF5}));
  ASSERT_EQ(s.processes.runs.size(), 1u);
  EXPECT_EQ(s.processes.runs[0],
            (std::vector<std::string>{"myeditor", s.dir.path() + "/my table.DBF"}));
  EXPECT_TRUE(s.ScreenShows("2 DBFs, "));
}

TEST(StructureScreen, ATableNameThatLooksLikeAnOptionReachesTheEditorAsAPath) {
  Scenario s;
  s.dir.Write("-x.DBF", Orders().Bytes());
  s.dir.Write("zz.DBF", Orders().Bytes());
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(s.dir.path());
  const bool ended = s.Run("", {KeyEnter, KeyEsc, KeyF5});
  std::filesystem::current_path(previous);
  ASSERT_FALSE(ended);
  ASSERT_EQ(s.processes.runs.size(), 1u);
  EXPECT_EQ(s.processes.runs[0], (std::vector<std::string>{"ZEPHO", "./-x.DBF"}));
}

TEST(StructureScreen, EditorThatCannotStartIsReported) {
  Scenario s;
  s.dir.Write("A.DBF", Orders().Bytes());
  s.dir.Write("A.NTX", NtxWithKey("ORDNO"));
  s.processes.found = false;
  ASSERT_FALSE(s.Run(s.dir / "A.DBF", {KeyF5}));
  EXPECT_TRUE(s.Shown("Cannot Start: ZEPHO"));
}

}  // namespace
}  // namespace tabulon::testing
