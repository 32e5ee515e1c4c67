/*
 * Checks how the leading bytes of four kinds of index file are turned into display lines and a key
 * expression. Most tests build an image in memory with the fixture writers, change a few header
 * fields and compare the whole display string, whose lines are joined by commas. For compound
 * indexes the parser also follows the tag directory from the root through chained leaves to each
 * tag's header, so those tests check the tags found and whether the directory was whole or
 * damaged. The last test does the same with real files.
 */
#include "index/index_header.h"

#include <gtest/gtest.h>

#include "index/index_fixtures.h"
#include "support/real_world.h"
#include "support/temp_dir.h"

namespace tabulon::index {
namespace {

using testing::Bytes;
using testing::CdxBytes;
using testing::CdxTagSpec;
using testing::CompactBytes;
using testing::CompactHeader;
using testing::NdxBytes;
using testing::NdxHeader;
using testing::NtxBytes;
using testing::NtxHeader;

// Takes Bytes by name so that the fixture results and braced values in the tests convert at the
// call.
IndexHeaderInfo Parse(IndexKind kind, const Bytes& bytes) {
  return ParseIndexHeader(kind, bytes);
}

// Only the part after the last slash is searched, and the dot belongs to the match: "NTX" alone is
// no index. A name with two known extensions goes to the one tested first, not to the last one in
// the name.
TEST(IndexKind, TakenFromTheFileNameInEitherCase) {
  struct Case {
    const char* name;
    IndexKind kind;
  } cases[] = {
      {"ORDERS.NTX", IndexKind::Ntx},
      {"orders.ntx", IndexKind::Ntx},
      {"data/ORDERS2.NDX", IndexKind::Ndx},
      {"calls.CDX", IndexKind::Cdx},
      {"names.idx", IndexKind::Idx},
      {"ORDERS.NDX.NTX", IndexKind::Ntx},      // NTX is tested first
      {"ORDERS.NTX.BAK", IndexKind::Ntx},      // anywhere in the name
      {"old.ntx/orders.cdx", IndexKind::Cdx},  // a directory's name does not count
      {"old.ntx/orders.mdx", IndexKind::None},
      {"ORDERS.MDX", IndexKind::None},
      {"NTX", IndexKind::None},
      {"", IndexKind::None},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOf(c.name), c.kind) << c.name;
}

// The 16-bit update counter and the 32-bit pages are shown as signed numbers: 40000 becomes 40000
// - 65536 = -25536. A number that is not negative has a blank where the sign would be.
TEST(NtxHeader, LinesAndKeyAsRead) {
  struct Case {
    const char* what;
    NtxHeader header;
    // Left empty where only the last line matters; the loop then skips the full comparison.
    std::string display;
    std::string key;
  } cases[] = {
      {"plain",
       {},
       "Key Length = 10,Updates = 1,Item Size = 18,Root Page: 1024,Free List: 0,Not Unique,"
       "Key: ORDNO",
       "ORDNO"},
      {"blanks and NULs after the key",
       {.keyField = std::string("CUSTNO+ORDNO  \0  \0", 18), .unique = 1},
       "Key Length = 10,Updates = 1,Item Size = 18,Root Page: 1024,Free List: 0,Unique,"
       "Key: CUSTNO+ORDNO",
       "CUSTNO+ORDNO"},
      {"update counter past 32767, root -1",
       {.updates = 40000, .root = 0xFFFFFFFF, .freeList = 2048},
       "Key Length = 10,Updates =-25536,Item Size = 18,Root Page:-1,Free List: 2048,"
       "Not Unique,Key: ORDNO",
       "ORDNO"},
      {"conditional", {.flags = 1}, "", "ORDNO"},
      {"conditional wins over partial", {.flags = 9}, "", "ORDNO"},
      {"partial", {.flags = 8}, "", "ORDNO"},
      {"partial wins over new lock type", {.flags = 24}, "", "ORDNO"},
      {"new lock type", {.flags = 16}, "", "ORDNO"},
      {"other bits give no word", {.flags = 0x66}, "", "ORDNO"},
  };
  // Matched to the cases by position, so a new case needs its word at the same place here. Bit 1
  // is tested first, then 8, then 16: 9 is 8 + 1 and shows Conditional, 24 is 16 + 8 and shows
  // Partial, and 0x66 has none of the three.
  const char* words[] = {
      "", "", "", " Conditional", " Conditional", " Partial", " Partial", " New Lock Type", ""};
  int i = 0;
  for (const Case& c : cases) {
    IndexHeaderInfo info = Parse(IndexKind::Ntx, NtxBytes(c.header));
    EXPECT_TRUE(info.complete) << c.what;
    EXPECT_EQ(info.key, c.key) << c.what;
    if (!c.display.empty()) {
      EXPECT_EQ(info.display, c.display) << c.what;
    }
    // The key line is the last one, so the text after the last comma is all of it. This holds only
    // while no key in the table contains a comma.
    std::string last = info.display.substr(info.display.rfind(',') + 1);
    EXPECT_EQ(last, "Key: " + c.key + words[i]) << c.what;
    ++i;
  }
}

TEST(NtxHeader, KeyFieldWithoutNulIsAll256BytesLessTrailingBlanks) {
  // The unique flag at 278 directly follows the key field and must not become key text.
  std::string field = std::string(250, 'K') + "QRSTU ";
  // The field is 250 + 6 = 256 bytes with no NUL to end it. The one trailing blank is dropped,
  // which leaves 255 characters of key.
  Bytes bytes = NtxBytes({.keyField = field, .unique = 1});
  IndexHeaderInfo info = Parse(IndexKind::Ntx, bytes);
  EXPECT_EQ(info.key, std::string(250, 'K') + "QRSTU");
  EXPECT_NE(info.display.find(",Unique,Key: "), std::string::npos);
}

// Pages are shown as signed 32-bit numbers, so 0x80000000 appears as -2147483648. Of the key types
// tried only 1 is numeric; 0 and 2 both read as character. Trailing blanks of the key are dropped,
// as for NTX.
TEST(NdxHeader, LinesAndKeyAsRead) {
  struct Case {
    const char* what;
    NdxHeader header;
    std::string display;
  } cases[] = {
      {"character key",
       {},
       "Key Length: 6,# Pages: 2,Root Page: 1,Max Keys/Page: 42,Not Unique,Character,Key: ORDNO"},
      {"numeric unique key",
       {.root = 3,
        .pages = 9,
        .keyLength = 8,
        .maxKeys = 31,
        .keyType = 1,
        .unique = 1,
        .key = "PRICE   "},
       "Key Length: 8,# Pages: 9,Root Page: 3,Max Keys/Page: 31,Unique,Numeric,Key: PRICE"},
      {"key type 2 is character, negative counts",
       {.root = 0xFFFFFFFE, .pages = 0x80000000, .keyType = 2},
       "Key Length: 6,# Pages:-2147483648,Root Page:-2,Max Keys/Page: 42,Not Unique,Character,"
       "Key: ORDNO"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(IndexKind::Ndx, NdxBytes(c.header)).display, c.display) << c.what;
  }
  // A key of 488 characters has to come back whole, with neither its end cut off nor anything
  // added.
  IndexHeaderInfo whole = Parse(IndexKind::Ndx, NdxBytes({.key = std::string(488, 'N')}));
  EXPECT_EQ(whole.key, std::string(488, 'N'));
}

// The option bits add words in a fixed order: 0x01 Unique, 0x08 For Clause, 0x20 Compact, 0x40
// Compound. So 0x21 gives "Unique Compact", and the 0x80 in 0xE8 adds no word. A free list of
// 0xFFFFFFFF means no free page, while 0 is shown as a page. The length of the FOR expression
// appears only when bit 0x08 is set, whatever the length field holds.
TEST(IdxHeader, LinesAndKeyAsRead) {
  struct Case {
    const char* what;
    CompactHeader header;
    std::string display;
  } cases[] = {
      {"no free page",
       {},
       "Root Page: 1536,No Free Page,Key Length: 10, Compact ,Ascending,Key: NAME"},
      {"free page 0, descending, unique",
       {.freeList = 0, .options = 0x21, .order = 1},
       "Root Page: 1536,Free Page: 0,Key Length: 10, Unique Compact ,Descending,Key: NAME"},
      {"for clause",
       {.options = 0xE8,
        .forLength = 12,
        .expression = "UPPER(NAME)",
        .forExpression = "!DELETED()"},
       "Root Page: 1536,No Free Page,Key Length: 10, For Clause Compact Compound ,Ascending,"
       "For Expr Length: 12,Key: UPPER(NAME)"},
      {"compact compound without a for line",
       {.options = 0x60, .forLength = 12},
       "Root Page: 1536,No Free Page,Key Length: 10, Compact Compound ,Ascending,Key: NAME"},
      {"no options, the key's trailing blanks kept",
       {.options = 0, .expression = "NAME  "},
       "Root Page: 1536,No Free Page,Key Length: 10, ,Ascending,Key: NAME  "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(IndexKind::Idx, CompactBytes(c.header)).display, c.display) << c.what;
  }
  // The key is cut at 220 characters. Its trailing blanks stay, unlike those of NTX and NDX keys.
  IndexHeaderInfo cut = Parse(IndexKind::Idx, CompactBytes({.expression = std::string(230, 'E')}));
  EXPECT_EQ(cut.key, std::string(220, 'E'));
}

TEST(IndexHeader, FewerBytesThanTheHeaderGiveNothing) {
  for (IndexKind kind : {IndexKind::Ntx, IndexKind::Ndx, IndexKind::Idx, IndexKind::Cdx}) {
    // One byte less than the kind needs. The filling is a printable letter, so that text taken
    // from a header that is too short would show up in the key or the display.
    Bytes bytes(static_cast<size_t>(HeaderBytes(kind)) - 1, 'A');
    IndexHeaderInfo info = Parse(kind, bytes);
    EXPECT_FALSE(info.complete) << static_cast<int>(kind);
    EXPECT_EQ(info.display, "");
    EXPECT_EQ(info.key, "");
  }
  // Here the length is not what fails: 2000 bytes are given, but a kind of None has no header to
  // read.
  EXPECT_FALSE(Parse(IndexKind::None, Bytes(2000, 'A')).complete);
}

TEST(CdxTags, ReadFromTheTagDirectoryInOrder) {
  testing::CdxImage image = CdxBytes({{"CUSTNO", "CUSTNO", 0x60},
                                      {"CUSTORD", "CUSTNO+ORDNO", 0x61},
                                      {"ORDNO", "STR(ORDNO,6)", 0x68}});
  // The top-level key joins the tags' expressions with plus signs. An expression may contain a
  // plus itself, as the second does, so the single tags cannot be recovered from the joined text;
  // info.tags keeps them apart.
  IndexHeaderInfo info = Parse(IndexKind::Cdx, image.bytes);
  ASSERT_EQ(info.directory, TagDirectory::Whole);
  ASSERT_EQ(info.tags.size(), 3u);
  EXPECT_EQ(info.tags[1].name, "CUSTORD");  // stored with 4 bytes shared with CUSTNO
  EXPECT_EQ(info.tags[2].name, "ORDNO");
  // The offset of the tag's own header in the file, the place its expression and options are read
  // from.
  EXPECT_EQ(info.tags[2].headerOffset, image.tagOffsets[2]);
  EXPECT_EQ(info.key, "CUSTNO+CUSTNO+ORDNO+STR(ORDNO,6)");
  EXPECT_EQ(info.display,
            "Root Page: 1024,Free Page: 0,Key Length: 10, Compact Compound ,Ascending,"
            "Key: CUSTNO: Compact Compound ,Key: CUSTNO+ORDNO: Unique Compact Compound ,"
            "Key: STR(ORDNO,6): For Clause Compact Compound ");
}

TEST(CdxTags, InteriorRootOverChainedLeaves) {
  std::vector<CdxTagSpec> specs;
  std::string key;
  for (char c = 'A'; c <= 'G'; ++c) {
    // The tags are TAGA to TAGG with the expressions FA to FG, so the joined key shows both a
    // missing leaf and leaves read out of order.
    specs.push_back({std::string("TAG") + c, std::string("F") + c});
    key += std::string(key.empty() ? "" : "+") + "F" + c;
  }
  // Seven tags at three to a leaf give leaves of 3, 3 and 1, so the last tag is reached only
  // through two sibling pointers.
  testing::CdxImage image = CdxBytes(specs, 3);
  ASSERT_EQ(image.leafOffsets.size(), 3u);
  IndexHeaderInfo info = Parse(IndexKind::Cdx, image.bytes);
  EXPECT_EQ(info.directory, TagDirectory::Whole);
  EXPECT_EQ(info.key, key);
  ASSERT_EQ(info.tags.size(), 7u);
  EXPECT_EQ(info.tags[6].name, "TAGG");
}

TEST(CdxTags, NoTagsGiveHeaderLinesOnly) {
  // An empty directory is whole, not damaged. The key line is left out altogether instead of being
  // shown empty.
  IndexHeaderInfo info = Parse(IndexKind::Cdx, CdxBytes({}).bytes);
  EXPECT_EQ(info.directory, TagDirectory::Whole);
  EXPECT_EQ(info.key, "");
  EXPECT_EQ(info.display,
            "Root Page: 1024,Free Page: 0,Key Length: 10, Compact Compound ,Ascending");
}

TEST(CdxTags, BrokenDirectoryIsReportedAndKeepsWhatCameBefore) {
  using testing::PutLe16;
  using testing::PutLe32;
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing; each gets the
    // image to change as its argument.
    void (*damage)(testing::CdxImage&);
    // The tags found before the damage is met; these must be kept, not thrown away with the rest.
    size_t tagsBefore;
  } cases[] = {
      {"root past the end", [](testing::CdxImage& i) { PutLe32(i.bytes, 0, 0x7FFFFF00); }, 0},
      {"root inside the header", [](testing::CdxImage& i) { PutLe32(i.bytes, 0, 512); }, 0},
      {"negative root", [](testing::CdxImage& i) { PutLe32(i.bytes, 0, 0xFFFFFFFF); }, 0},
      {"root node cut off by the file's end",
       [](testing::CdxImage& i) {
         // The root is placed 100 bytes before the end, a valid offset with too few bytes after it
         // for a node.
         PutLe32(i.bytes, 0, static_cast<uint32_t>(i.bytes.size() - 100));
       },
       0},
      {"leaf chained to itself",
       [](testing::CdxImage& i) { PutLe32(i.bytes, i.leafOffsets[1] + 8, i.leafOffsets[1]); }, 4},
      {"leaves chained in a ring",
       [](testing::CdxImage& i) { PutLe32(i.bytes, i.leafOffsets[2] + 8, i.leafOffsets[0]); }, 6},
      {"sibling past the end",
       [](testing::CdxImage& i) { PutLe32(i.bytes, i.leafOffsets[0] + 8, 0x00FFFFFF); }, 2},
      {"sibling is not a leaf",
       [](testing::CdxImage& i) { PutLe32(i.bytes, i.leafOffsets[0] + 8, i.tagOffsets[0]); }, 2},
      {"interior root without entries", [](testing::CdxImage& i) { PutLe16(i.bytes, 1026, 0); }, 0},
      {"tag header past the end",
       [](testing::CdxImage& i) {
         // Keeps 600 bytes of the fifth tag's 1024-byte header, so four tags can still be read.
         i.bytes.resize(i.tagOffsets[4] + 600);  // the last tags' headers cut off
       },
       4},
      {"key length 0", [](testing::CdxImage& i) { PutLe16(i.bytes, 12, 0); }, 0},
      {"more entries than a node holds",
       [](testing::CdxImage& i) { PutLe16(i.bytes, i.leafOffsets[0] + 2, 200); }, 0},
      {"entry of 9 bytes", [](testing::CdxImage& i) { i.bytes[i.leafOffsets[1] + 23] = 9; }, 2},
      {"duplicate count longer than the previous key",
       [](testing::CdxImage& i) { i.bytes[i.leafOffsets[0] + 26] = 0x05; }, 0},
  };
  std::vector<CdxTagSpec> specs;
  for (char c = 'A'; c <= 'F'; ++c) specs.push_back({std::string("TAG") + c, std::string("F") + c});
  for (const Case& c : cases) {
    // Six tags at two to a leaf give three leaves. The image is built anew for each case so that
    // damage does not add up. With the second leaf chained to itself, leaves one and two are read
    // once, which gives 4 tags, and the repeat is reported instead of followed for ever. The ring
    // closes only after the third leaf, so all 6 are found and the directory still counts as
    // damaged.
    testing::CdxImage image = CdxBytes(specs, 2);
    c.damage(image);
    IndexHeaderInfo info = Parse(IndexKind::Cdx, image.bytes);
    // Damaged is expected even where every tag was found, so a caller has to look at the directory
    // state and not only at the tags.
    EXPECT_EQ(info.directory, TagDirectory::Damaged) << c.what;
    EXPECT_EQ(info.tags.size(), c.tagsBefore) << c.what;
  }
}

// Tag names are stored apart from the expressions and may differ from them: TYPE_ID indexes
// contact_type_id. The key therefore comes from the tag headers, not from the names.
TEST(CdxTags, RealCompoundIndexes) {
  struct Case {
    const char* file;
    std::vector<std::string> names;
    std::string key;
  } cases[] = {
      {"calls.CDX", {"CALL_ID", "CONTACT_ID"}, "call_id+contact_id"},
      {"contacts.CDX", {"CONTACT_ID", "TYPE_ID"}, "contact_id+contact_type_id"},
      {"setup.CDX", {"KEY_NAME"}, "key_name"},
      {"types.CDX", {"TYPE_ID"}, "contact_type_id"},
      // A database container's index: a tag with a FOR clause.
      {"FOXPRO-DB-TEST.DCX",
       {"OBJECTNAME", "OBJECTTYPE"},
       "STR(parentid)+objecttype+LOWER(objectname)+STR(parentid)+objecttype"},
  };
  // Skips when the real files are not there, before the first of them is read.
  TABULON_SKIP_WITHOUT_REAL_WORLD();
  const std::string folder = testing::RealWorldDir() + "foxprodb/";
  for (const Case& c : cases) {
    std::string bytes = testing::ReadFileBytes(folder + c.file);
    // Stops on an empty read, so that a file that is not there is not reported as a damaged
    // directory.
    ASSERT_FALSE(bytes.empty()) << c.file;
    IndexHeaderInfo info = Parse(IndexKind::Cdx, Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(info.directory, TagDirectory::Whole) << c.file;
    std::vector<std::string> names;
    for (const CdxTag& tag : info.tags) names.push_back(tag.name);
    EXPECT_EQ(names, c.names) << c.file;
    EXPECT_EQ(info.key, c.key) << c.file;
  }
  std::string bytes = testing::ReadFileBytes(folder + "calls.CDX");
  // The first lines describe the directory's own header. Each tag then adds its expression
  // followed by its own option words.
  EXPECT_EQ(Parse(IndexKind::Cdx, Bytes(bytes.begin(), bytes.end())).display,
            "Root Page: 1024,Free Page: 0,Key Length: 10, Compact Compound ,Ascending,"
            "Key: call_id: Compact Compound ,Key: contact_id: Compact Compound ");
}

}  // namespace
}  // namespace tabulon::index
