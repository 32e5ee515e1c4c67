/*
 * Checks the text search in one open table at three levels: finding a text in a record's bytes,
 * turning the hit's position into a visible field, and walking a range of records forward or
 * backward in blocks. Positions count from 1, the record's flag byte, so the first field starts at
 * 2, and 0 means no hit. The walks read a table file built by the test, with read errors and a
 * typed Esc injected through a hook on the read calls.
 */
#include "query/search.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "platform/text.h"
#include "query/query_fixture.h"

namespace tabulon::testing {
namespace {

// The finder against the plain definition: fold a-z of the record, find the text.
TEST(TextFinder, AgreesWithFoldingTheRecordAndFinding) {
  std::mt19937 random(20261224);
  const std::string alphabet = "aAbBzZ@`[{ \x82\x90";
  for (int round = 0; round < 2000; ++round) {
    std::string record(random() % 40, ' ');
    for (char& c : record) c = alphabet[random() % alphabet.size()];
    // Lengths 0 to 3 include the empty text, which hits at position 1 even in an empty record. The
    // text is not folded here, so one holding a lower-case letter is expected to miss.
    std::string text(random() % 4, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    std::string folded = record;
    for (char& c : folded) c = platform::UpperChar(c);
    const size_t at = text.empty() ? 0 : folded.find(text);
    const int expected = at == std::string::npos ? 0 : static_cast<int>(at) + 1;
    EXPECT_EQ(query::TextFinder(text).HitPosition(record), expected)
        << "'" << text << "' in '" << record << "'";
  }
}

TEST(TextFinder, HitPositionIsTheFirstOccurrenceInTheFoldedRecord) {
  struct Case {
    const char* text;
    std::string record;
    int position;
  } cases[] = {
      {"SMITH", " Mr smith  ", 5},
      {"SMITH", " SMITH SMITH", 2},
      {"", " anything", 1},
      {"*AB", "*abc", 1},
      {"HN SM", " JOHN      SMITH", 0},
      {"JOHN      SM", " JOHN      SMITH", 2},  // across two fields
      {"\x90", " \x82", 0},                     // bytes above 127 are not folded
      {"\x82", " \x82", 2},
      {"SMITHS", " SMITH", 0},
      {"Smith", " Smith", 0},  // the text is held in capitals: a-z in it never match
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in [" + c.record + "]");
    EXPECT_EQ(query::TextFinder(c.text).HitPosition(c.record), c.position);
  }
}

// Fields are tried from the first visible one. Position 11 is both NAME's last byte and the byte
// before CITY, so it gives 1 with fields 1 to 3 and 2 with fields 2 to 3. Position 1, the flag,
// counts as NAME's byte before.
TEST(HitField, TheFirstVisibleFieldHoldingTheHitOrTheByteBeforeIt) {
  // NAME at 2-11, CITY at 12-19, ZIP at 20-24
  TableBuilder b;
  b.AddField("NAME", 'C', 10).AddField("CITY", 'C', 8).AddField("ZIP", 'C', 5);
  OpenTable t(b);
  struct Case {
    int position, first, last, field;
  } cases[] = {
      {1, 1, 3, 1},
      {2, 1, 3, 1},
      {11, 1, 3, 1},
      {12, 1, 3, 2},
      {19, 1, 3, 2},
      {20, 1, 3, 3},
      {24, 1, 3, 3},
      {25, 1, 3, 0},
      {11, 2, 3, 2},  // NAME's last byte, NAME
                      // scrolled out of view
      {5, 2, 3, 0},
      {20, 1, 2, 0},  // ZIP's first byte, ZIP not shown
      {21, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("P " + std::to_string(c.position) + " fields " + std::to_string(c.first) + ".." +
                 std::to_string(c.last));
    EXPECT_EQ(query::HitField(t.table, c.position, c.first, c.last), c.field);
  }
  t.table.field(1).SetDisplayWidth(4);  // narrowed: NAME's bytes 2-5
  EXPECT_EQ(query::HitField(t.table, 5, 1, 3), 1);
  EXPECT_EQ(query::HitField(t.table, 6, 1, 3), 0);
}

// Each record takes 11 bytes, the flag and ten of NAME padded with blanks. So "R3 " matches record
// 3 alone, while "R3" also matches records 30 to 39.
TableBuilder Numbers(int n) {
  TableBuilder b;
  b.AddField("NAME", 'C', 10);
  for (int i = 1; i <= n; ++i) b.AddRecord({"R" + std::to_string(i)});
  return b;
}

TEST(Search, ForwardAndBackwardEndAtTheNearestRecordHoldingTheText) {
  OpenTable t(Numbers(40));
  struct Case {
    const char* text;
    int64_t first, last;
    bool backward;
    int64_t hit;
    int position;
  } cases[] = {
      {"R3", 1, 40, false, 3, 2},   {"R3", 4, 40, false, 30, 2}, {"R3", 31, 40, false, 31, 2},
      {"R3 ", 31, 40, false, 0, 0}, {"R3", 29, 1, true, 3, 2},   {"R3", 2, 1, true, 0, 0},
      {"0 ", 40, 1, true, 40, 4},   {"", 7, 40, false, 7, 1},    {"R1", 41, 40, false, 0, 0},
  };
  // The block size must not change the result: 1 and 3 records put the hits at different places in
  // a block, and 64 holds all 40 records at once.
  for (int block : {1, 3, 64}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.first) + " block " +
                   std::to_string(block));
      const size_t bytes = static_cast<size_t>(block) * 11;
      const query::SearchResult result =
          c.backward ? query::SearchBackward(t.ui, t.table, c.text, c.first, c.last, bytes)
                     : query::SearchForward(t.ui, t.table, c.text, c.first, c.last, bytes);
      EXPECT_EQ(result.hitRecord, c.hit);
      EXPECT_EQ(result.hitPosition, c.position);
      EXPECT_EQ(result.end, c.hit > 0 ? query::PassEnd::Stopped : query::PassEnd::Finished);
    }
  }
  EXPECT_TRUE(t.Messages().empty());
  EXPECT_EQ(t.FileBytes(), t.original);
}

TEST(Search, UnreadableRecordIsReportedAndSkippedEscEndsTheSearch) {
  OpenTable t(Numbers(12));
  // blocks of 4: the first block fails, then record 3 alone; the search goes on past it
  t.OnCall(platform::FileCall::Read, [](int n) { return n == 1 || n == 4 ? EIO : 0; });
  // 44 bytes are four records. Read 1 fails, so records 1 to 4 are read singly as reads 2 to 5,
  // and read 4 is record 3, the only one holding R3. Nothing is found, and readFailed tells this
  // from an ordinary miss.
  query::SearchResult result = query::SearchForward(t.ui, t.table, "R3", 1, 12, 44);
  EXPECT_EQ(result.hitRecord, 0);
  EXPECT_TRUE(result.readFailed);
  EXPECT_EQ(t.Messages(), std::vector<std::string>{"Read Error On Record #:  3"});

  // R12 lies in the third block, records 9 to 12, and Esc arrives during the second read. The
  // search has to notice the key between blocks to end without the hit.
  t.OnCall(platform::FileCall::Read, [&](int n) {
    if (n == 2) t.console.TypeAhead({KeyEsc});
    return 0;
  });
  result = query::SearchForward(t.ui, t.table, "R12", 1, 12, 44);
  EXPECT_EQ(result.end, query::PassEnd::Escaped);
  EXPECT_EQ(result.hitRecord, 0);
}

}  // namespace
}  // namespace tabulon::testing
