#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "index/index_fixtures.h"
#include "platform/key_codes.h"
#include "support/scenario.h"
#include "support/table_builder.h"

namespace tabulon::testing {
namespace {

TableBuilder Orders() {
  TableBuilder b;
  b.AddField("ORDNO", 'N', 6).AddField("NAME", 'C', 10);
  b.AddRecord({"     1", "SMITH"}).AddRecord({"     2", "JONES"}).EndMarker();
  return b;
}

// An IDX index on ORDNO that leaves deleted records out.
std::string ActiveOrdersIdx() {
  CompactHeader header;
  header.keyLength = 6;
  header.options = 0x28;  // compact, FOR clause
  header.expression = "ORDNO";
  header.forExpression = "!DELETED()";
  return AsString(CompactBytes(header));
}

const std::string NtxNews = "ORDERS.NTX Now Out Of Step - Reindex On Structure Screen";
const std::string IdxNews = "ORDERS.IDX Now Out Of Step - Reindex On Structure Screen";

TEST(StaleIndex, WritesThatChangeKeysOrRecordsSayOnceWhichIndexWentOutOfStep) {
  struct Case {
    const char* what;
    std::vector<int> keys;  // from the Structure screen
    std::vector<std::string> news;
  };
  // The browser opens on ORDNO of record 1.
  const std::vector<Case> cases = {
      {"key field edited", {KeyEnter, '9', KeyEnter}, {NtxNews, IdxNews}},
      {"other field edited", {KeyEnter, KeyTab, 'B', KeyEnter}, {}},
      {"key field written with its own bytes", {KeyEnter, KeyEnter}, {}},
      {"a key edit and an append, one message",
       {KeyEnter, '9', KeyEnter, KeyF5, 'A'},
       {NtxNews, IdxNews}},
      {"record appended", {KeyEnter, KeyF5, 'A'}, {NtxNews, IdxNews}},
      // the NTX keeps the keys of deleted records, the IDX leaves them out
      {"record deleted", {KeyEnter, KeyDel}, {IdxNews}},
      // F3 on the Structure screen: the name as offered, a value, This DBF, a key after the
      // count, then the browser
      {"key field changed by value",
       {KeyF3, KeyEnter, '7', KeyEnter, KeyEnter, KeyEnter, KeyEnter},
       {NtxNews, IdxNews}},
      {"other field changed by value",
       {KeyDown, KeyF3, KeyEnter, 'Z', KeyEnter, KeyEnter, KeyEnter, KeyEnter},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.dir.Write("ORDERS.DBF", Orders().Bytes());
    s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
    s.dir.Write("ORDERS.IDX", ActiveOrdersIdx());
    ASSERT_FALSE(s.Run(s.dir / "ORDERS.DBF", c.keys));
    std::vector<std::string> news;
    for (const std::string& message : s.Messages())
      if (message.find("Out Of Step") != std::string::npos) news.push_back(message);
    std::sort(news.begin(), news.end());
    std::vector<std::string> expected = c.news;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(news, expected);
    EXPECT_EQ(s.Text(25).find(" Index Stale") != std::string::npos, !c.news.empty()) << s.Text(25);
  }
}

TEST(StaleIndex, TheMarkStaysAcrossVisitsAndTheMessageIsNotSaidAgain) {
  Scenario s;
  s.dir.Write("ORDERS.DBF", Orders().Bytes());
  s.dir.Write("ORDERS.NTX", NtxWithKey("ORDNO"));
  // edit the key, back to the Structure screen, into the browser again, append a record
  ASSERT_FALSE(
      s.Run(s.dir / "ORDERS.DBF", {KeyEnter, '9', KeyEnter, KeyEsc, KeyEnter, KeyF5, 'A'}));
  const std::vector<std::string> messages = s.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), NtxNews), 1);
  EXPECT_NE(s.Text(25).find(" Index Stale"), std::string::npos) << s.Text(25);
  EXPECT_EQ(s.dir.Read("ORDERS.DBF")[4], 3);
}

}  // namespace
}  // namespace tabulon::testing
