// Alt-E: the matching records copied into a new table or a text file.
#include "query/extract.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser_fixture.h"
#include "platform/key_codes.h"
#include "support/key_script.h"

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

TEST(Extract, TableTargetHoldsTheHeaderFieldsAndTheMatchingRecords) {
  const TableBuilder b = People();
  ASSERT_EQ(b.headerLength(), 193);
  BrowserRun r(b);
  const std::optional<browser::BrowserExit> ended = r.Run(Named("out") + NameHasSmith + K{KeyEsc});
  ASSERT_TRUE(ended);
  const std::string out = r.dir.Read("out.dbf");  // the extension follows the name's case
  // header and descriptors as held in memory, the terminator at 192, records from 193,
  // the deleted match with its flag, bytes 4-7 the number copied, no end marker
  std::string expected = query::TableTargetHead(r.session.table) + RecordsOf(b, {1, 3, 6});
  expected[4] = 3;
  expected[5] = expected[6] = expected[7] = 0;
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out[192], '\x0D');
  EXPECT_EQ(out.substr(193, 1), " ");
  EXPECT_EQ(out.substr(193 + 2 * static_cast<size_t>(b.recordLength()), 1), " ");
  EXPECT_EQ(out.substr(193 + static_cast<size_t>(b.recordLength()), 1), "*");
  EXPECT_EQ(r.Messages(), std::vector<std::string>{"Done ! - Found  3"});
  EXPECT_EQ(r.FileBytes(), r.original);
  EXPECT_TRUE(ended->filesChanged);  // the File list reads the directory again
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
  EXPECT_EQ(yes.dir.Read("OUT.DBF").size(), static_cast<size_t>(193 + 8 * People().recordLength()));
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

TEST(Extract, ATargetThatCannotBeCreatedOrWrittenIsReported) {
  {
    BrowserRun r(People());
    r.files.SetFaultHook([](platform::FileCall call, const std::string&) {
      return call == platform::FileCall::Create ? EACCES : 0;
    });
    ASSERT_FALSE(r.Run(Named("OUT")));
    EXPECT_EQ(r.Messages(), std::vector<std::string>{"Create Error On: " + (r.dir / "OUT.DBF")});
  }
  {
    // a full disk: the records never reach the file, no "Done", and the table target
    // counts exactly what it holds
    BrowserRun r(People());
    const std::string target = r.dir / "OUT.DBF";
    int writes = 0;
    r.files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
      return call == platform::FileCall::Write && path == target && ++writes == 1 ? ENOSPC : 0;
    });
    ASSERT_FALSE(r.Run(Named("OUT") + K{KeyEsc}));
    EXPECT_EQ(r.Messages(), std::vector<std::string>{"Write Error On: " + target});
    EXPECT_EQ(r.FileBytes(), r.original);
  }
}

}  // namespace
}  // namespace tabulon::testing
