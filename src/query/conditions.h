#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/number_text.h"
#include "dbf/table.h"
#include "ui/ui.h"

namespace tabulon::query {

// The operator menu: each item's first two characters are its code, the text from the
// fourth character on its description.
inline constexpr const char* OperatorItems =
    "$  Contains,!$ Doesn't Contain,=  Equal,!= Not Equal,>  Greater,<  Less";
inline constexpr const char* ConditionTitle = "Field      OP Value";
inline constexpr const char* ConditionLegend =
    "Enter=Set Compare Fields,Cursor Keys Navigate,Esc=Begin";

// Columns 1-11 of a condition line: the field's display name.
inline constexpr size_t NameColumns = 11;

// One line per field, entry 0 for field 1. A line of the 11 name columns alone carries no
// condition; a longer one carries its operator code in columns 12-13, a blank, and the
// value (already in capitals) from column 15 on. The lines are also what the dialog shows.
struct ConditionList {
  std::vector<std::string> lines;

  // Every field's line without a condition.
  static ConditionList For(const dbf::Table& table);
  // Field i (from 1) gets the operator code and the value, a-z turned to capitals.
  void Set(int field, std::string_view code, std::string_view value);
  void Clear(int field);
};

// The condition dialog over the table's fields; whatever the user does, the list it
// leaves is what the pass uses. Esc in the list begins.
ConditionList EnterConditions(ui::Ui& ui, const dbf::Table& table);

// The columns the value prompt's edit field takes for a field: displayWidth + 1, cut to
// the widest edit field that stays on the screen.
int ValueFieldWidth(const dbf::FieldDescriptor& field);

// "=", "!=", ">" and "<" on an N or F field compare values where the field's text and the
// typed value are both numbers (dbf::ParseNumberText: blanks around, a sign, decimals, an
// exponent), so that "> 1000" finds "   1200.50"; elsewhere, and for "$" and "!$", they
// compare text. The typed value is read once, as a number or not.
bool ComparesNumbers(uint8_t fieldType);
// The field's text against the typed number; nothing when the text is no number, and the
// operator then compares text. The one rule for every way records are tested.
std::optional<std::strong_ordering> CompareAsNumbers(std::string_view fieldText,
                                                     const dbf::NumberValue& typed);

// The Condition list made ready for testing many records: per condition the field's
// place in the record, its width as the Field table's working values give them (cut at
// the record's end), and the value; a-z of the record are folded as they are compared.
class ConditionTest {
 public:
  ConditionTest(const ConditionList& list, const dbf::Table& table);

  // TestConditions: true when the record (a whole record, flag first) satisfies every
  // condition set; true when none is set.
  bool Matches(std::string_view record) const;
  bool empty() const { return conditions_.empty(); }

 private:
  enum class Op { Contains, NotContains, Equal, NotEqual, Greater, Less };
  struct Condition {
    Op op;
    size_t offset;  // from 0 in the record
    size_t width;
    std::string value;  // in the table's code page
                        // the value as a number, for an order operator on an N or F field
    std::optional<dbf::NumberValue> number;
  };
  std::vector<Condition> conditions_;
  // One field's text folded, reused for every record: no allocation per record.
  mutable std::string folded_;
};

// Letters a-z of the bytes turned to capitals into out (which must hold bytes.size()).
void FoldInto(std::string_view bytes, char* out);

}  // namespace tabulon::query
