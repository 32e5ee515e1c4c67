#include "query/conditions.h"

#include <algorithm>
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
constexpr size_t ValueStart = NameColumns + 3;

}  // namespace

void FoldInto(std::string_view bytes, char* out) {
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = platform::UpperChar(bytes[i]);
}

bool ComparesNumbers(uint8_t fieldType) {
  return fieldType == 'N' || fieldType == 'F';
}

std::optional<std::strong_ordering> CompareAsNumbers(std::string_view fieldText,
                                                     const dbf::NumberValue& typed) {
  const std::optional<dbf::NumberText> number = dbf::ParseNumberText(fieldText);
  if (!number) return std::nullopt;
  return dbf::CompareNumbers(*number, typed.Text());
}

ConditionList ConditionList::For(const dbf::Table& table) {
  ConditionList list;
  for (int i = 1; i <= table.fieldCount(); ++i)
    list.lines.push_back(dbf::DisplayName(table.field(i)));
  return list;
}

void ConditionList::Set(int field, std::string_view code, std::string_view value) {
  std::string& line = lines[static_cast<size_t>(field - 1)];
  line.resize(NameColumns);
  line += std::string(code.substr(0, 2)) + ' ' + platform::Upper(value);
}

void ConditionList::Clear(int field) {
  lines[static_cast<size_t>(field - 1)].resize(NameColumns);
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
        ui::PickList(ui, list.lines, ConditionTitle, k,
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
    line.resize(NameColumns);
    line += code;

    const dbf::FieldDescriptor& field = table.field(k);
    const std::string prompt = dbf::FieldName(field) + " " + op.item.substr(3);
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

ConditionTest::ConditionTest(const ConditionList& list, const dbf::Table& table) {
  const size_t recordLength = static_cast<size_t>(std::max<int>(table.header.recordLength(), 0));
  size_t widest = 0;
  const int n = std::min(table.fieldCount(), static_cast<int>(list.lines.size()));
  for (int i = 1; i <= n; ++i) {
    const std::string& line = list.lines[static_cast<size_t>(i - 1)];
    if (line.size() <= NameColumns) continue;
    const std::string_view code = std::string_view(line).substr(NameColumns, 2);
    Op op;
    if (code == "$ ")
      op = Op::Contains;
    else if (code == "!$")
      op = Op::NotContains;
    else if (code == "= ")
      op = Op::Equal;
    else if (code == "!=")
      op = Op::NotEqual;
    else if (code == "> ")
      op = Op::Greater;
    else if (code == "< ")
      op = Op::Less;
    else
      continue;
    const dbf::FieldDescriptor& field = table.field(i);
    // recordOffset counts from 1, the flag being 1; a field that starts past the record's
    // end has an empty text, one that runs past it is cut there
    const size_t offset =
        std::min<size_t>(field.recordOffset() > 0 ? field.recordOffset() - 1 : 0, recordLength);
    const size_t width = std::min<size_t>(field.displayWidth(), recordLength - offset);
    const std::string value =
        line.size() > ValueStart ? platform::Upper(std::string_view(line).substr(ValueStart)) : "";
    // the value was typed in the table's code page: its bytes are compared as they are
    std::optional<dbf::NumberValue> number;
    if (op != Op::Contains && op != Op::NotContains && ComparesNumbers(field.type()))
      number = dbf::NumberValue::Of(value);
    conditions_.push_back({op, offset, width, value, number});
    widest = std::max(widest, width);
  }
  folded_.resize(widest);
}

bool ConditionTest::Matches(std::string_view record) const {
  for (const Condition& c : conditions_) {
    // a record cut short (never from the pass, which hands out whole records) is
    // compared over what it holds
    const size_t offset = std::min(c.offset, record.size());
    const size_t width = std::min(c.width, record.size() - offset);
    std::optional<std::strong_ordering> order;
    if (c.number) order = CompareAsNumbers(record.substr(offset, width), *c.number);
    if (!order) {
      FoldInto(record.substr(offset, width), folded_.data());
      const std::string_view text(folded_.data(), width);
      if (c.op == Op::Contains || c.op == Op::NotContains) {
        if ((text.find(c.value) != std::string_view::npos) != (c.op == Op::Contains)) return false;
        continue;
      }
      // string_view compares bytes as unsigned values; a beginning sorts first
      order = text.compare(c.value) <=> 0;
    }
    bool holds = false;
    switch (c.op) {
      case Op::Equal:
        holds = *order == 0;
        break;
      case Op::NotEqual:
        holds = *order != 0;
        break;
      case Op::Greater:
        holds = *order > 0;
        break;
      case Op::Less:
        holds = *order < 0;
        break;
      case Op::Contains:
      case Op::NotContains:
        break;
    }
    if (!holds) return false;
  }
  return true;
}

}  // namespace tabulon::query
