#include "query/conditions.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "dbf/format.h"
#include "platform/text.h"
#include "ui/menu_box.h"
#include "ui/pick_list.h"
#include "ui/prompts.h"

namespace tabulon::query {

namespace {

// The prompt box frames its edit field with a column on each side; 78 columns keep the
// field within columns 3-80 wherever the box has to move.
constexpr int WidestValueField = 78;

// Where the value starts: after the name columns, the two of the operator and a blank.
size_t ValueStart(size_t nameColumns) {
  return nameColumns + 3;
}

}  // namespace

bool ComparesNumbers(uint8_t fieldType) {
  return fieldType == 'N' || fieldType == 'F';
}

std::optional<std::strong_ordering> CompareAsNumbers(std::string_view fieldText,
                                                     const dbf::NumberValue& typed) {
  const std::optional<dbf::NumberText> number = dbf::ParseNumberText(fieldText);
  if (!number) return std::nullopt;
  return dbf::CompareNumbers(*number, typed.Text());
}

std::string ConditionTitleFor(size_t nameColumns) {
  std::string title = "Field";
  title.resize(nameColumns, ' ');
  return title + "OP Value";
}

ConditionList ConditionList::For(const dbf::Table& table) {
  ConditionList list;
  const int width = dbf::NameColumnWidth(table);
  list.nameColumns = static_cast<size_t>(width);
  for (int i = 1; i <= table.fieldCount(); ++i)
    list.lines.push_back(dbf::ListedName(table, i, width));
  return list;
}

void ConditionList::Set(int field, std::string_view code, std::string_view value) {
  std::string& line = lines[static_cast<size_t>(field - 1)];
  line.resize(nameColumns);
  line += std::string(code.substr(0, 2)) + ' ' + platform::Upper(value);
}

void ConditionList::Clear(int field) {
  lines[static_cast<size_t>(field - 1)].resize(nameColumns);
}

int ValueFieldWidth(const dbf::FieldDescriptor& field) {
  return std::min(field.displayWidth() + 1, WidestValueField);
}

ConditionList EnterConditions(ui::Ui& ui, const dbf::Table& table) {
  ConditionList list = ConditionList::For(table);
  const ui::ScopedLegend legend(ui, ConditionLegend);
  int k = 1;
  for (;;) {
    // a table of one field still shows its list: choosing at once would leave no way out
    // names and values are the table's bytes, shown in its code page
    const ui::PickOutcome picked =
        ui::PickList(ui, list.lines, ConditionTitleFor(list.nameColumns), k,
                     {.showSingleItem = true,
                      .tableTextItems = static_cast<int>(list.lines.size()),
                      .tableTextColumns = ui::MaxPickCellWidth,
                      .tableTextPage = table.codePage});
    if (picked.escaped()) break;
    k = picked.item;
    if (!picked.chosen()) continue;

    const ui::MenuChoice op = ui::MenuBox(ui, OperatorItems, "Operator:");
    if (!op.chosen()) continue;
    const std::string code = op.item.substr(0, 2);
    std::string& line = list.lines[static_cast<size_t>(k - 1)];
    line.resize(list.nameColumns);
    line += code;

    const dbf::FieldDescriptor& field = table.field(k);
    const std::string prompt = dbf::FieldName(table, k) + " " + op.item.substr(3);
    const std::string blanks(static_cast<size_t>(ValueFieldWidth(field)), ' ');
    const ui::InputAnswer answer =
        ui::InputBox(ui, prompt, blanks, 12, 20, {.page = table.codePage});
    if (answer.escaped()) {
      list.Clear(k);
      continue;
    }
    // the value is what lies left of the cursor: blanks count only when passed over
    list.Set(k, code, answer.text.substr(0, static_cast<size_t>(answer.cursor - 1)));
    ++k;
  }
  return list;
}

namespace {

using Condition = ConditionTest::Condition;
using Op = ConditionTest::Op;

uint8_t Folded(char c) {
  return static_cast<uint8_t>(platform::UpperChar(c));
}

// The field's bytes, folded, against the value (the field as long as the value): equal.
bool SameAsValue(const Condition& c, const char* field) {
  return c.folded.At(field);
}

// The field's bytes, folded, against the value in byte order, unsigned: below 0, 0 or
// above 0; when one is the beginning of the other, the shorter sorts first.
int Order(const Condition& c, const char* field) {
  const size_t common = std::min(c.width, c.value.size());
  for (size_t i = 0; i < common; ++i) {
    const uint8_t a = Folded(field[i]);
    const auto b = static_cast<uint8_t>(c.value[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return c.width < c.value.size() ? -1 : c.width > c.value.size() ? 1 : 0;
}

// Whether a field holds for the operators tested record by record.
template <Op op>
bool Holds(const Condition& c, const char* field) {
  if constexpr (op == Op::Equal) return SameAsValue(c, field);
  if constexpr (op == Op::NotEqual) return !SameAsValue(c, field);
  if constexpr (op == Op::Greater) return Order(c, field) > 0;
  if constexpr (op == Op::Less) return Order(c, field) < 0;
  if constexpr (op == Op::Contains)
    return c.finder->Find(std::string_view(field - c.offset, c.offset + c.width)) >= 0;
  if constexpr (op == Op::NotContains)
    return c.finder->Find(std::string_view(field - c.offset, c.offset + c.width)) < 0;
  return false;
}

template <Op op>
void SelectEach(const Condition& c, const char* records, size_t count, size_t length,
                std::vector<uint32_t>& out) {
  const char* field = records + c.offset;
  for (size_t i = 0; i < count; ++i, field += length)
    if (Holds<op>(c, field)) out.push_back(static_cast<uint32_t>(i));
}

// Equal: most fields differ in their first byte, which is looked at alone first.
void SelectEqual(const Condition& c, const char* records, size_t count, size_t length,
                 std::vector<uint32_t>& out) {
  if (c.column) {
    const size_t from = out.size();
    c.column->Select(records, count, out);
    if (c.folded.size() == 1) return;
    size_t n = from;
    for (size_t k = from; k < out.size(); ++k)
      if (SameAsValue(c, records + static_cast<size_t>(out[k]) * length + c.offset))
        out[n++] = out[k];
    out.resize(n);
    return;
  }
  const auto [want, mask] = c.folded.Byte(0);
  const char* field = records + c.offset;
  for (size_t i = 0; i < count; ++i, field += length) {
    if ((static_cast<uint8_t>(*field) | mask) != want) continue;
    if (SameAsValue(c, field)) out.push_back(static_cast<uint32_t>(i));
  }
}

void SelectContaining(const Condition& c, const char* records, size_t count, size_t length,
                      std::vector<uint32_t>& out) {
  c.finder->ScanRun(records, count, length, [&](size_t i, size_t) {
    out.push_back(static_cast<uint32_t>(i));
    return true;
  });
}

void SelectNotContaining(const Condition& c, const char* records, size_t count, size_t length,
                         std::vector<uint32_t>& out) {
  size_t next = 0;
  c.finder->ScanRun(records, count, length, [&](size_t i, size_t) {
    for (; next < i; ++next) out.push_back(static_cast<uint32_t>(next));
    next = i + 1;
    return true;
  });
  for (; next < count; ++next) out.push_back(static_cast<uint32_t>(next));
}

template <Op op>
void RefineEach(const Condition& c, const char* records, size_t length,
                std::vector<uint32_t>& kept) {
  size_t n = 0;
  for (const uint32_t i : kept)
    if (Holds<op>(c, records + static_cast<size_t>(i) * length + c.offset)) kept[n++] = i;
  kept.resize(n);
}

// An N or F field against a typed number: the values compared where the field's text is a
// number, the text otherwise.
bool HoldsNumber(const Condition& c, const char* field) {
  std::optional<std::strong_ordering> order =
      CompareAsNumbers(std::string_view(field, c.width), *c.number);
  if (!order) {
    if (c.op == Op::Equal || c.op == Op::NotEqual)
      return (c.width == c.value.size() && SameAsValue(c, field)) == (c.op == Op::Equal);
    order = Order(c, field) <=> 0;
  }
  switch (c.op) {
    case Op::Equal:
      return *order == 0;
    case Op::NotEqual:
      return *order != 0;
    case Op::Greater:
      return *order > 0;
    case Op::Less:
      return *order < 0;
    case Op::Contains:
    case Op::NotContains:
      break;
  }
  return false;
}

void SelectNumber(const Condition& c, const char* records, size_t count, size_t length,
                  std::vector<uint32_t>& out) {
  const char* field = records + c.offset;
  for (size_t i = 0; i < count; ++i, field += length)
    if (HoldsNumber(c, field)) out.push_back(static_cast<uint32_t>(i));
}

void RefineNumber(const Condition& c, const char* records, size_t length,
                  std::vector<uint32_t>& kept) {
  size_t n = 0;
  for (const uint32_t i : kept)
    if (HoldsNumber(c, records + static_cast<size_t>(i) * length + c.offset)) kept[n++] = i;
  kept.resize(n);
}

// What a condition comes to before any record is looked at.
enum class Outcome { Tested, Always, Never };

// The one place that chooses how a condition is tested: its operator, the field's place
// and the value decide. A value no field text can equal or hold, or one every text holds,
// is decided here.
Outcome Choose(Condition& c) {
  const size_t v = c.value.size();
  if (c.number) {
    // a field holds a number or text, record by record: nothing is decided before
    c.select = SelectNumber;
    c.refine = RefineNumber;
    c.rank = 2;
    return Outcome::Tested;
  }
  // a small letter a-z in the value: no folded text holds or equals it
  const bool small =
      std::any_of(c.value.begin(), c.value.end(), [](char b) { return b >= 'a' && b <= 'z'; });
  switch (c.op) {
    case Op::Contains:
    case Op::NotContains: {
      const bool held = !small && v <= c.width;
      const bool contains = c.op == Op::Contains;
      if (!held) return contains ? Outcome::Never : Outcome::Always;
      if (v == 0) return contains ? Outcome::Always : Outcome::Never;
      c.finder.emplace(c.value, c.offset, c.width);
      c.select = contains ? SelectContaining : SelectNotContaining;
      c.refine = contains ? RefineEach<Op::Contains> : RefineEach<Op::NotContains>;
      c.rank = contains ? 0 : 3;
      return Outcome::Tested;
    }
    case Op::Equal:
    case Op::NotEqual: {
      const bool equal = c.op == Op::Equal;
      // a text equals the value only when it is as long
      if (small || v != c.width) return equal ? Outcome::Never : Outcome::Always;
      if (v == 0) return equal ? Outcome::Always : Outcome::Never;
      c.select = equal ? SelectEqual : SelectEach<Op::NotEqual>;
      c.refine = equal ? RefineEach<Op::Equal> : RefineEach<Op::NotEqual>;
      c.rank = equal ? 1 : 4;
      return Outcome::Tested;
    }
    case Op::Greater:
    case Op::Less:
      // every text sorts after the empty value but the empty text; none before it
      if (v == 0) {
        if (c.op == Op::Less) return Outcome::Never;
        return c.width > 0 ? Outcome::Always : Outcome::Never;
      }
      c.select = c.op == Op::Greater ? SelectEach<Op::Greater> : SelectEach<Op::Less>;
      c.refine = c.op == Op::Greater ? RefineEach<Op::Greater> : RefineEach<Op::Less>;
      c.rank = 2;
      return Outcome::Tested;
  }
  return Outcome::Always;
}

std::optional<Op> OpOf(std::string_view code) {
  if (code == "$ ") return Op::Contains;
  if (code == "!$") return Op::NotContains;
  if (code == "= ") return Op::Equal;
  if (code == "!=") return Op::NotEqual;
  if (code == "> ") return Op::Greater;
  if (code == "< ") return Op::Less;
  return std::nullopt;
}

}  // namespace

ConditionTest::ConditionTest(const ConditionList& list, const dbf::Table& table)
    : recordLength_(table.header.recordLength()) {
  const int n = std::min(table.fieldCount(), static_cast<int>(list.lines.size()));
  for (int i = 1; i <= n; ++i) {
    const std::string& line = list.lines[static_cast<size_t>(i - 1)];
    const size_t nameColumns = list.nameColumns;
    if (line.size() <= nameColumns) continue;
    const std::optional<Op> op = OpOf(std::string_view(line).substr(nameColumns, 2));
    // a line whose code is none of the six is skipped
    if (!op) continue;
    ++set_;
    const dbf::FieldDescriptor& field = table.field(i);
    Condition c;
    c.op = *op;
    // recordOffset counts from 1, the flag being 1; a field that starts past the record's
    // end has an empty text, one that runs past it is cut there
    c.offset =
        std::min<size_t>(field.recordOffset() > 0 ? field.recordOffset() - 1 : 0, recordLength_);
    c.width = std::min<size_t>(field.displayWidth(), recordLength_ - c.offset);
    const std::string value =
        line.size() > ValueStart(nameColumns)
            ? platform::Upper(std::string_view(line).substr(ValueStart(nameColumns)))
            : "";
    // the value was typed in the table's code page: its bytes are compared as they are
    c.value = value;
    c.folded = FoldedText(c.value);
    if (c.op != Op::Contains && c.op != Op::NotContains && ComparesNumbers(field.type()))
      c.number = dbf::NumberValue::Of(value);
    switch (Choose(c)) {
      case Outcome::Always:
        break;
      case Outcome::Never:
        never_ = true;
        break;
      case Outcome::Tested:
        if (c.select == SelectEqual)
          c.column = ColumnScan::For(recordLength_, c.offset, c.folded.Byte(0));
        tests_.push_back(std::move(c));
        break;
    }
  }
  std::stable_sort(tests_.begin(), tests_.end(),
                   [](const Condition& a, const Condition& b) { return a.rank < b.rank; });
}

void ConditionTest::MatchRun(const char* records, size_t count,
                             std::vector<uint32_t>& matches) const {
  matches.clear();
  if (never_ || count == 0) return;
  if (tests_.empty()) {
    for (size_t i = 0; i < count; ++i) matches.push_back(static_cast<uint32_t>(i));
    return;
  }
  tests_.front().select(tests_.front(), records, count, recordLength_, matches);
  for (size_t t = 1; t < tests_.size() && !matches.empty(); ++t)
    tests_[t].refine(tests_[t], records, recordLength_, matches);
}

bool ConditionTest::Matches(std::string_view record) const {
  // the places of the fields are those of a whole record
  assert(record.size() == recordLength_);
  if (record.size() != recordLength_) return false;
  MatchRun(record.data(), 1, one_);
  return !one_.empty();
}

}  // namespace tabulon::query
