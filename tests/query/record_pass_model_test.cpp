// The record pass on blocks against a plain model that reads one record at a time and
// folds and compares it as the conditions say, over random tables: every operator, values
// taken from the records (so that they match across field and block boundaries) or made
// up, deleted records, narrowed fields, files that end inside a record or before the
// count, block sizes from one record up, and Esc at random points.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dbf/format.h"
#include "dbf/number_text.h"
#include "dbf/record_access.h"
#include "platform/code_pages.h"
#include "platform/key_codes.h"
#include "platform/text.h"
#include "query/count_delete.h"
#include "query/query_fixture.h"
#include "query/search.h"
#include "support/table_builder.h"

namespace tabulon::testing {
namespace {

using query::PassAction;
using query::PassEnd;

constexpr const char* Operators[] = {"$ ", "!$", "= ", "!=", "> ", "< "};

struct ModelCondition {
  int field;
  std::string code;
  std::string value;  // as typed; the list holds it in capitals
};

// A table, its conditions and how the pass reads it.
struct Draw {
  TableBuilder builder;
  std::string bytes;        // the file
  std::vector<int> widths;  // displayWidth of each field (narrowed or not)
  std::vector<ModelCondition> conditions;
  int blockRecords = 1;
  int pollRecords = 1;
};

// Bytes that fold, that do not, that sort around letters, blanks and flags.
char RandomByte(std::mt19937& random) {
  static const std::string alphabet = "AaBbCcZz  *.19-Ee\x82\x90\xE1";
  return alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
}

std::string RandomText(std::mt19937& random, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += RandomByte(random);
  return text;
}

int Pick(std::mt19937& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

// A number as a writer of N fields might store it, or one typed: a sign, decimals, an
// exponent now and then.
std::string RandomNumber(std::mt19937& random) {
  std::string text = std::to_string(Pick(random, -120, 120));
  if (Pick(random, 0, 3) == 0) text += "." + std::to_string(Pick(random, 0, 99));
  if (Pick(random, 0, 7) == 0) text += "E" + std::to_string(Pick(random, -2, 2));
  return text;
}

Draw MakeDraw(std::mt19937& random, bool cut) {
  Draw d;
  const int fields = Pick(random, 1, 4);
  std::vector<std::pair<size_t, size_t>> places;        // offset, width of each field
  std::vector<std::pair<size_t, size_t>> numberFields;  // offset, width
  size_t offset = 1;
  for (int f = 0; f < fields; ++f) {
    const char type = "CCNF"[Pick(random, 0, 3)];
    const int width = Pick(random, 1, 9);
    d.builder.AddField("F" + std::to_string(f), type, width);
    places.emplace_back(offset, static_cast<size_t>(width));
    if (type != 'C') numberFields.emplace_back(offset, static_cast<size_t>(width));
    offset += static_cast<size_t>(width);
  }
  const int records = Pick(random, 0, 120);
  const int length = d.builder.recordLength();
  for (int r = 0; r < records; ++r) {
    std::string record = RandomText(random, static_cast<size_t>(length));
    // most number fields hold a number, right-aligned, cut when too long
    for (const auto& [at, width] : numberFields) {
      if (Pick(random, 0, 3) == 0) continue;
      std::string number = RandomNumber(random);
      if (number.size() > width) number.resize(width);
      record.replace(at, width, std::string(width - number.size(), ' ') + number);
    }
    const int flag = Pick(random, 0, 9);
    record[0] = flag < 6 ? ' ' : flag < 9 ? '*' : RandomByte(random);
    d.builder.AddRawRecord(record);
  }
  if (cut && Pick(random, 0, 1)) d.builder.RecordCount(records + Pick(random, 1, 5));
  d.bytes = d.builder.Bytes();
  if (cut && records > 0 && Pick(random, 0, 1))
    d.bytes.resize(d.bytes.size() -
                   static_cast<size_t>(Pick(random, 1, std::min(length * 2, records * length))));
  for (int f = 0; f < fields; ++f) d.widths.push_back(0);

  // values from a record's bytes at any place, so they cross fields and the flag, or made up
  auto someValue = [&](int maxLength) {
    const int size = Pick(random, 0, maxLength);
    if (Pick(random, 0, 3) == 0) return RandomNumber(random);
    if (records > 0 && Pick(random, 0, 2) > 0) {
      const size_t at =
          static_cast<size_t>(d.builder.headerLength()) +
          static_cast<size_t>(Pick(random, 0, records - 1) * length + Pick(random, 0, length - 1));
      if (at < d.bytes.size()) return d.bytes.substr(at, static_cast<size_t>(size));
    }
    return RandomText(random, static_cast<size_t>(size));
  };
  // or a field's whole text in a record, which = finds
  auto fieldText = [&](int field) {
    const auto [at, width] = places[static_cast<size_t>(field - 1)];
    const size_t from = static_cast<size_t>(d.builder.headerLength()) +
                        static_cast<size_t>(Pick(random, 0, records - 1) * length) + at;
    return from < d.bytes.size() ? d.bytes.substr(from, width) : std::string();
  };
  const int conditions = Pick(random, 0, 3);
  for (int c = 0; c < conditions; ++c) {
    const int field = Pick(random, 1, fields);
    const bool whole = records > 0 && Pick(random, 0, 2) == 0;
    d.conditions.push_back(
        {field, Operators[Pick(random, 0, 5)], whole ? fieldText(field) : someValue(length)});
  }
  d.blockRecords = Pick(random, 1, 40);
  d.pollRecords = Pick(random, 1, 50);
  return d;
}

// The plain pass: records 1..count one by one, each read alone from the file's bytes.
struct ModelTable {
  ModelTable(const Draw& d, const dbf::Table& table)
      : bytes(d.bytes),
        headerLength(table.header.headerLength()),
        length(table.header.recordLength()),
        count(table.header.recordCount()) {
    for (int f = 1; f <= table.fieldCount(); ++f) {
      offsets.push_back(table.field(f).recordOffset() - 1);
      widths.push_back(table.field(f).displayWidth());
      numeric.push_back(table.field(f).type() == 'N' || table.field(f).type() == 'F');
    }
  }

  // Record n as the file holds it whole; nothing when it does not.
  // The records the file holds whole.
  int64_t Held() const {
    return std::max<int64_t>(static_cast<int64_t>(bytes.size()) - headerLength, 0) / length;
  }
  std::optional<std::string> Read(int64_t n) const {
    const size_t at = static_cast<size_t>(headerLength + (n - 1) * length);
    if (at + static_cast<size_t>(length) > bytes.size()) return std::nullopt;
    return bytes.substr(at, static_cast<size_t>(length));
  }

  bool Holds(const std::string& record, const std::vector<ModelCondition>& conditions) const {
    // the list keeps one condition a field, the last one set
    std::vector<const ModelCondition*> byField(offsets.size(), nullptr);
    for (const ModelCondition& c : conditions) byField[static_cast<size_t>(c.field - 1)] = &c;
    for (size_t f = 0; f < offsets.size(); ++f) {
      if (!byField[f]) continue;
      const std::string& code = byField[f]->code;
      const std::string value = platform::Upper(byField[f]->value);
      const size_t offset = std::min(static_cast<size_t>(offsets[f]), record.size());
      const std::string stored = record.substr(offset, static_cast<size_t>(widths[f]));
      const std::string text = platform::Upper(stored);
      // on a number field the comparisons take values where both sides are numbers
      const std::optional<dbf::NumberText> typed = dbf::ParseNumberText(value);
      const std::optional<dbf::NumberText> held = dbf::ParseNumberText(stored);
      const int order = numeric[f] && typed && held && code != "$ " && code != "!$"
                            ? (dbf::CompareNumbers(*held, *typed) < 0   ? -1
                               : dbf::CompareNumbers(*held, *typed) > 0 ? 1
                                                                        : 0)
                            : text.compare(value);
      bool holds = true;
      if (code == "$ ") holds = text.find(value) != std::string::npos;
      if (code == "!$") holds = text.find(value) == std::string::npos;
      if (code == "= ") holds = order == 0;
      if (code == "!=") holds = order != 0;
      if (code == "> ") holds = order > 0;
      if (code == "< ") holds = order < 0;
      if (!holds) return false;
    }
    return true;
  }

  std::string bytes;
  int64_t headerLength, length, count;
  std::vector<int> offsets, widths;
  std::vector<bool> numeric;
};

// The draw's file written over the table of the fixture and loaded afresh, as a pass finds
// it; the messages of the rounds before are dropped.
void Load(OpenTable& t, const Draw& d) {
  t.files.SetFaultHook({});
  t.table.handle.Close();
  t.dir.Write("T.DBF", d.bytes);
  t.table = dbf::Table();
  t.table.path = t.dir / "T.DBF";
  std::optional<platform::File> file = t.files.Open(t.table.path, platform::OpenMode::ReadWrite);
  ASSERT_TRUE(file);
  ASSERT_EQ(dbf::ReadTableHead(*file, t.table), dbf::HeadResult::Ok);
  dbf::ComputeLayout(t.table);
  t.table.handle = std::move(*file);
  t.clock = platform::FakeClock();
}

query::ConditionList ListOf(const dbf::Table& table,
                            const std::vector<ModelCondition>& conditions) {
  query::ConditionList list = query::ConditionList::For(table);
  for (const ModelCondition& c : conditions) list.Set(c.field, c.code, c.value);
  return list;
}

std::string Describe(const Draw& d) {
  std::string text = "block " + std::to_string(d.blockRecords) + ", poll " +
                     std::to_string(d.pollRecords) + ", conditions:";
  for (const ModelCondition& c : d.conditions)
    text += " F" + std::to_string(c.field - 1) + c.code + "'" + c.value + "'";
  return text;
}

TEST(RecordPassModel, CountsDeletesAndExtractsAsRecordByRecord) {
  std::mt19937 random(20261226);
  OpenTable t{TableBuilder()};
  for (int round = 0; round < 400; ++round) {
    const bool withEsc = round % 4 == 3;
    Draw d = MakeDraw(random, !withEsc);
    const PassAction action = static_cast<PassAction>(Pick(random, 0, 3));
    Load(t, d);
    t.undo = dbf::UndoJournal();
    for (int f = 1; f <= t.table.fieldCount(); ++f) {
      // a field narrowed by the column resize is compared over its first bytes
      if (Pick(random, 0, 4) == 0)
        t.table.field(f).SetDisplayWidth(
            static_cast<uint16_t>(Pick(random, 1, t.table.field(f).displayWidth())));
    }
    const ModelTable model(d, t.table);
    SCOPED_TRACE("round " + std::to_string(round) + ", action " +
                 std::to_string(static_cast<int>(action)) + ", " + Describe(d));
    // Esc typed while a random block is read
    const int escAtRead = withEsc ? Pick(random, 1, 6) : 0;
    t.OnCall(platform::FileCall::Read, [&](int n) {
      if (n == escAtRead) t.console.TypeAhead({KeyEsc});
      return 0;
    });

    std::vector<std::pair<int64_t, std::string>> extracted;
    const query::MatchSink sink = [&](int64_t number, std::string_view record) {
      extracted.emplace_back(number, std::string(record));
      return true;
    };
    query::QueryContext context = t.Context(d.blockRecords);
    context.pollRecords = d.pollRecords;
    const query::PassResult result =
        query::RunConditionPass(context, action, ListOf(t.table, d.conditions),
                                action == PassAction::Extract ? sink : query::MatchSink{});

    // the records handled: all, or up to where Esc stopped the pass
    const int64_t handled = result.end == PassEnd::Escaped ? result.lastRecord : model.count;
    if (result.end == PassEnd::Escaped) {
      // stopped at a look for Esc: before a block, or every pollRecords records in one
      EXPECT_EQ(handled % d.blockRecords % d.pollRecords, 0) << handled;
    } else {
      EXPECT_EQ(result.end, PassEnd::Finished);
    }
    std::vector<std::string> messages;
    std::string expected = d.bytes;
    std::vector<std::pair<int64_t, std::string>> wanted;
    int64_t matches = 0;
    for (int64_t n = 1; n <= handled; ++n) {
      const std::optional<std::string> record = model.Read(n);
      if (!record) {
        // past the file's end: said once, and the pass ends there
        messages.push_back(dbf::ReadErrorText(n));
        break;
      }
      if (!model.Holds(*record, d.conditions)) continue;
      ++matches;
      if (action == PassAction::Delete || action == PassAction::UnDelete)
        expected[static_cast<size_t>(model.headerLength + (n - 1) * model.length)] =
            action == PassAction::Delete ? '*' : ' ';
      if (action == PassAction::Extract) wanted.emplace_back(n, *record);
    }
    messages.push_back(query::DoneText(matches));
    EXPECT_EQ(result.matchCount, matches);
    EXPECT_EQ(result.readFailed, messages.size() > 1);
    EXPECT_EQ(t.Messages(), messages);
    EXPECT_EQ(t.FileBytes(), expected);
    EXPECT_EQ(extracted, wanted);
  }
}

TEST(RecordPassModel, SearchesFindTheHitRecordByRecordFinds) {
  std::mt19937 random(122026);
  OpenTable t{TableBuilder()};
  for (int round = 0; round < 400; ++round) {
    Draw d = MakeDraw(random, true);
    Load(t, d);
    const ModelTable model(d, t.table);
    const int64_t count = model.count;
    const bool downward = Pick(random, 0, 1) == 1;
    const int64_t first = Pick(random, 0, static_cast<int>(count) + 1);
    const int64_t last = Pick(random, 0, static_cast<int>(count) + 1);
    // a text from a record, across its fields and its flag, or one made up
    std::string text = d.conditions.empty() ? RandomText(random, 2) : d.conditions[0].value;
    text = platform::Upper(text.substr(0, static_cast<size_t>(Pick(random, 0, 6))));
    SCOPED_TRACE("round " + std::to_string(round) + ", '" + text + "' " + std::to_string(first) +
                 (downward ? " down to " : " up to ") + std::to_string(last) + ", block " +
                 std::to_string(d.blockRecords));

    const size_t block = static_cast<size_t>(d.blockRecords * model.length);
    // the search text is held as UTF-8; the records hold it in the table's code page
    const std::string typed = platform::TableTextToUtf8(text, t.table.codePage);
    ASSERT_EQ(platform::FromUtf8(typed, t.table.codePage), text);
    const query::SearchResult result =
        downward ? query::SearchBackward(t.ui, t.table, typed, first, last, block)
                 : query::SearchForward(t.ui, t.table, typed, first, last, block);

    std::vector<std::string> messages;
    int64_t hit = 0;
    int position = 0;
    const int64_t step = downward ? -1 : 1;
    // record numbers below 1 are none: a pass down from 0 looks at no record
    for (int64_t n = downward ? first : std::max<int64_t>(first, 1);
         downward ? n >= std::max<int64_t>(last, 1) : n <= last; n += step) {
      const std::optional<std::string> record = model.Read(n);
      if (!record) {
        // past the file's end: said once; upward the pass ends there, downward it goes on
        // with the last record the file holds
        messages.push_back(dbf::ReadErrorText(n));
        if (!downward) break;
        n = model.Held() + 1;
        continue;
      }
      const size_t at = platform::Upper(*record).find(text);
      if (at != std::string::npos) {
        hit = n;
        position = static_cast<int>(at) + 1;
        break;
      }
    }
    EXPECT_EQ(result.hitRecord, hit);
    EXPECT_EQ(result.hitPosition, position);
    EXPECT_EQ(result.readFailed, !messages.empty());
    EXPECT_EQ(t.Messages(), messages);
  }
}

}  // namespace
}  // namespace tabulon::testing
