// The check of every index against its table, on the golden NTX and NDX files libxbase64
// wrote (tests/index/fixtures) with the table or the index changed behind their backs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "check/index_check.h"
#include "check/table_check.h"
#include "support/temp_dir.h"

namespace tabulon::check {
namespace {

using testing::TempDir;

// Reads a golden file's bytes from the source tree, so the tests change copies in memory and leave
// the fixtures as they are.
std::string Fixture(const std::string& name) {
  return testing::ReadFileBytes(std::string(TABULON_SOURCE_DIR) + "/tests/index/fixtures/" + name);
}

// Each byte goes through uint8_t because a plain char may be signed and would smear its sign over
// the higher bits. The top byte is widened to uint32_t before the shift, since a value of 0x80 or
// more would reach the sign bit of an int. Bytes 2D 01 00 00 read as 301.
uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
// Overwrites four bytes in place, lowest first, so the offsets of everything behind them hold. The
// four bytes must already exist.
void PutLe32(std::string& b, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// The offset of the NDX index's first leaf block, down the first children from the root.
size_t FirstNdxLeaf(const std::string& ndx) {
  // The file's first four bytes hold the root's block number; blocks are 512 bytes, so the product
  // is a byte offset. In a block, bytes 0-3 count the keys and bytes 4-7 name the first child,
  // which is 0 in a leaf and ends the walk.
  size_t block = Le32(ndx, 0) * 512;
  while (Le32(ndx, block + 4) != 0) block = Le32(ndx, block + 4) * 512;
  return block;
}

// Record number at the table's bytes: CUSTNO is the first field, 8 bytes after the flag.
void SetCustomerNumber(std::string& table, int record, const std::string& number) {
  // Bytes 8-9 hold the header length and bytes 10-11 the record length, both little-endian.
  const size_t headerLength = static_cast<uint8_t>(table[8]) | static_cast<uint8_t>(table[9]) << 8;
  const size_t recordLength = static_cast<uint8_t>(table[10]) | static_cast<uint8_t>(table[11])
                                                                    << 8;
  // Records count from 1: record 4 starts three record lengths after the header, and the + 1 steps
  // over its deletion flag. The number must be exactly 8 characters, or every later record would
  // shift.
  table.replace(headerLength + static_cast<size_t>(record - 1) * recordLength + 1, 8, number);
}

// Groups the codes of the index findings by index file name, in report order. An index without
// findings has no entry, so a table in step with all its indexes gives an empty map.
std::map<std::string, std::vector<std::string>> IndexFindings(const TableReport& report) {
  std::map<std::string, std::vector<std::string>> found;
  for (const Finding& finding : report.findings) {
    if (finding.code.rfind("index-", 0) != 0) continue;
    // The text starts with "index ", 6 characters, and the name runs to the colon: in "index
    // CUST.NTX: ..." the colon is at 14, which leaves 8 characters for the name.
    const std::string name = finding.text.substr(6, finding.text.find(':') - 6);
    found[name].push_back(finding.code);
  }
  return found;
}

TEST(IndexFindings, EachIndexComparedWithItsTable) {
  using Found = std::map<std::string, std::vector<std::string>>;
  struct Case {
    const char* what;
    // Edits the files' bytes, keyed by file name, before they are written to disk.
    std::function<void(std::map<std::string, std::string>&)> change;
    // Compared as a whole, so a finding on an index that is not listed fails the case too.
    Found expected;
    const char* text = "";  // a finding's whole text, when given
  } cases[] = {
      {"in step", [](auto&) {}, {}},
      {"a key field changed behind the indexes' back",
       [](auto& files) { SetCustomerNumber(files["CUST.DBF"], 4, "99999999"); },
       {{"CUST.NDX", {"index-stale"}}, {"CUST.NTX", {"index-stale"}}},
       "index CUST.NTX: out of step with the table: 0 records have no key, 0 keys are extra, 1 "
       "key differs from its record's; different: 4"},
      {"a record appended without the indexes",
       [](auto& files) {
         // Copies the last record in front of the end marker and raises the record count in bytes
         // 4-7, so the table itself stays consistent and only the indexes lag behind, each lacking
         // a key for record 301.
         std::string& table = files["CUST.DBF"];
         const size_t recordLength =
             static_cast<uint8_t>(table[10]) | static_cast<uint8_t>(table[11]) << 8;
         const size_t end = table.size() - 1;  // before the end marker
         table.insert(end, table.substr(end - recordLength, recordLength));
         PutLe32(table, 4, Le32(table, 4) + 1);
       },
       {{"CUST.NDX", {"index-stale"}},
        {"CUST.NTX", {"index-stale"}},
        {"CUSTBAL.NDX", {"index-stale"}},
        {"CUSTBAL.NTX", {"index-stale"}},
        {"CUSTDATE.NDX", {"index-stale"}}},
       "index CUSTDATE.NDX: out of step with the table: 1 record has no key, 0 keys are extra, 0 "
       "keys differ from its record's; missing: 301"},
      {"a key removed from a leaf",
       [](auto& files) {
         std::string& ndx = files["CUST.NDX"];
         const size_t leaf = FirstNdxLeaf(ndx);
         // Lowers the leaf's key count by one; the last entry's bytes stay but no longer count, so
         // its record has no key.
         PutLe32(ndx, leaf, Le32(ndx, leaf) - 1);
       },
       {{"CUST.NDX", {"index-stale"}}}},
      {"a record's key given a second record's number",
       [](auto& files) {
         std::string& ndx = files["CUST.NDX"];
         const size_t leaf = FirstNdxLeaf(ndx);
         // Entries here take 16 bytes from leaf + 4: child block, record number, then the 8-byte
         // key. The first record number is thus at leaf + 8 and the second at leaf + 24. The copy
         // gives record 104 two keys and leaves 144 with none.
         PutLe32(ndx, leaf + 24, Le32(ndx, leaf + 8));
       },
       {{"CUST.NDX", {"index-stale"}}},
       "index CUST.NDX: out of step with the table: 1 record has no key, 1 key is extra, 0 keys "
       "differ from its record's; missing: 144; extra: 104"},
      {"two keys swapped",
       [](auto& files) {
         std::string& ndx = files["CUST.NDX"];
         const size_t leaf = FirstNdxLeaf(ndx);
         // Whole entries move, so each key keeps its record number: only the order is wrong, and
         // the finding is index-order, not index-stale.
         const std::string first = ndx.substr(leaf + 4, 16);
         ndx.replace(leaf + 4, 16, ndx.substr(leaf + 20, 16));
         ndx.replace(leaf + 20, 16, first);
       },
       {{"CUST.NDX", {"index-order"}}}},
      {"a page pointing at itself",
       [](auto& files) {
         std::string& ndx = files["CUST.NDX"];
         const size_t root = Le32(ndx, 0) * 512;
         // The root's first child becomes the root, so a walk down the first children would never
         // reach a leaf.
         PutLe32(ndx, root + 4, Le32(ndx, 0));
       },
       {{"CUST.NDX", {"index-corrupt"}}}},
      {"a key past the record count",
       [](auto& files) {
         std::string& ndx = files["CUST.NDX"];
         // The table has 300 records, so the first key now points at a record that does not exist.
         PutLe32(ndx, FirstNdxLeaf(ndx) + 8, 999);
       },
       {{"CUST.NDX", {"index-stale"}}}},
      {"an expression this program does not evaluate",
       [](auto& files) { files["CUST.NDX"].replace(24, 15, std::string("SOUNDEX(CUSTNO)\0", 16)); },
       {{"CUST.NDX", {"index-not-checked"}}},
       "index CUST.NDX: not checked: the function SOUNDEX() is not read here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> files;
    for (const char* name :
         {"CUST.DBF", "CUST.NDX", "CUST.NTX", "CUSTBAL.NDX", "CUSTBAL.NTX", "CUSTDATE.NDX"})
      files[name] = Fixture(name);
    // Stops at an empty table before a change indexes into its bytes.
    ASSERT_FALSE(files["CUST.DBF"].empty());
    c.change(files);
    // A new directory for each case, so no changed file carries over to the next.
    TempDir dir("indexcheck");
    for (const auto& [name, bytes] : files) dir.Write(name, bytes);
    platform::Files layer;
    const TableReport report = CheckTable(layer, dir / "CUST.DBF");
    EXPECT_EQ(IndexFindings(report), c.expected);
    if (*c.text) {
      bool seen = false;
      for (const Finding& finding : report.findings) seen = seen || finding.text == c.text;
      EXPECT_TRUE(seen) << c.text;
    }
  }
}

}  // namespace
}  // namespace tabulon::check

namespace tabulon::check {
namespace {

// Returns what the command prints to standard output, or an empty string if the pipe cannot be
// opened. The exit status is dropped, and error output is included only if the command redirects
// it.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Damaged indexes rebuilt from their table list exactly the keys of the golden ones
// libxbase64 wrote from the same table, and libxbase64's own checker accepts the NDX ones.
TEST(IndexRebuild, RoundTripGivesTheGoldenIndexesKeys) {
  if (!std::filesystem::exists("/usr/bin/index_dump"))
    GTEST_SKIP() << "/usr/bin/index_dump is missing (Debian: libdbd-xbase-perl)";
  TempDir dir("reindex");
  // Each index is paired with the key type that index_dump is told to read it as.
  const std::vector<std::pair<std::string, std::string>> indexes = {{"CUST.NTX", "char"},
                                                                    {"CUSTBAL.NTX", "num"},
                                                                    {"CUST.NDX", "char"},
                                                                    {"CUSTBAL.NDX", "num"},
                                                                    {"CUSTDATE.NDX", "char"}};
  dir.Write("CUST.DBF", Fixture("CUST.DBF"));
  for (const auto& [name, type] : indexes) {
    // The NDX leaf gets a four-byte key count of 0. In an NTX file, bytes 4-7 already hold a byte
    // offset, so nothing is multiplied, and the count at that page is two bytes wide.
    std::string bytes = Fixture(name);
    // every key of the first leaf lost
    if (name.ends_with(".NDX"))
      PutLe32(bytes, FirstNdxLeaf(bytes), 0);
    else
      bytes.replace(Le32(bytes, 4), 2, std::string(2, '\0'));
    dir.Write(name, bytes);
  }
  platform::Files layer;
  // The damage must be noticed first, or finding nothing after the rebuild would prove nothing.
  ASSERT_NE(IndexFindings(CheckTable(layer, dir / "CUST.DBF")).size(), 0u);
  bool failed = false;
  const std::string out = ReindexTable(layer, dir / "CUST.DBF", true, failed);
  EXPECT_FALSE(failed) << out;
  EXPECT_EQ(IndexFindings(CheckTable(layer, dir / "CUST.DBF")).size(), 0u);
  const std::string golden = std::string(TABULON_SOURCE_DIR) + "/tests/index/fixtures/";
  for (const auto& [name, type] : indexes) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(dir.Exists(name + ".BAK"));
    const std::string dump = "/usr/bin/index_dump --type=" + type + " ";
    // Compares the listed keys, not the file bytes, so a rebuilt index may lay out its pages
    // differently from the golden one.
    EXPECT_EQ(Output(dump + "'" + (dir / name) + "' x 2>/dev/null"),
              Output(dump + "'" + golden + name + "' x 2>/dev/null"));
  }
  // a second rebuild never overwrites the backups
  failed = false;
  // The .BAK files of the first rebuild are still there, so this one must refuse and set the flag
  // that was just cleared.
  EXPECT_NE(ReindexTable(layer, dir / "CUST.DBF", true, failed).find("is never overwritten"),
            std::string::npos);
  EXPECT_TRUE(failed);

  const std::string xbase = std::string(TABULON_BINARY_DIR) + "/xbase64-i386";
  // Setting up the i386 build comes last, so where it fails only the checkndx part is left out.
  if (std::system(("'" + std::string(TABULON_SOURCE_DIR) + "/tools/xbase64-i386' '" + xbase +
                   "' >/dev/null 2>&1")
                      .c_str()) != 0)
    GTEST_SKIP() << "libxbase64's i386 build cannot be set up here (tools/xbase64-i386 " << xbase
                 << "): its checkndx is not run";
  for (const auto& [name, type] : indexes) {
    if (!name.ends_with(".NDX")) continue;
    // Runs inside the temporary directory because table and index are passed by bare name; error
    // output is merged in so that it shows in the failure message.
    const std::string checked =
        Output("cd '" + dir.path() + "' && LD_LIBRARY_PATH='" + xbase + "/lib' '" + xbase +
               "/bin/checkndx' CUST.DBF " + name + " 2>&1");
    // The verdict is read from the printed text, as Output gives no exit status; on failure at
    // most the last 400 characters are shown.
    EXPECT_NE(checked.find("Ndx integrity check = 0"), std::string::npos)
        << name << "\n"
        << checked.substr(checked.size() > 400 ? checked.size() - 400 : 0);
  }
}

}  // namespace
}  // namespace tabulon::check
