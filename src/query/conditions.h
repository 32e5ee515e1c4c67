#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/number_text.h"
#include "dbf/table.h"
#include "query/record_finder.h"
#include "ui/ui.h"

namespace tabulon::query {

// The operator menu: each item's first two characters are its code, the text from the
// fourth character on its description.
inline constexpr const char* OperatorItems =
    "$  Contains,!$ Doesn't Contain,=  Equal,!= Not Equal,>  Greater,<  Less";
// The title over name columns of the given width: "Field" padded to them, "OP Value".
std::string ConditionTitleFor(size_t nameColumns);
inline constexpr const char* ConditionLegend =
    "Enter=Set Compare Fields,Cursor Keys Navigate,Esc=Begin";

// Columns 1-11 of a condition line: the field's display name; a level-7 table's whole
// names take as many columns as dbf::NameColumnWidth gives.
inline constexpr size_t NameColumns = 11;

// One line per field, entry 0 for field 1. A line of the name columns alone carries no
// condition; a longer one carries its operator code in the two columns after them, a
// blank, and the value (already in capitals) from the column after that on (columns 12-13
// and 15 with 11 name columns). The lines are also what the dialog shows.
struct ConditionList {
  std::vector<std::string> lines;
  size_t nameColumns = NameColumns;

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

// The Condition list made ready for testing many records. Each condition gets, up front,
// the test that fits its operator, its field's place in the record (the Field table's
// working values, cut at the record's end) and its value: one that no record or every
// record satisfies is decided then and costs nothing per record. The tests work on the
// record bytes in place, folding a-z as they compare, on whole runs of records at once.
class ConditionTest {
 public:
  ConditionTest(const ConditionList& list, const dbf::Table& table);

  // TestConditions: true when the record (a whole record of the table, flag first)
  // satisfies every condition set; true when none is set.
  bool Matches(std::string_view record) const;
  // The records of a run (count whole records one after another) that satisfy every
  // condition, as indices from 0 in ascending order.
  void MatchRun(const char* records, size_t count, std::vector<uint32_t>& matches) const;

  // No condition set.
  bool empty() const { return set_ == 0; }
  // Every record satisfies the conditions, whatever it holds (none set, or only ones such
  // as Contains of an empty value); or none does.
  bool always() const { return !never_ && tests_.empty(); }
  bool never() const { return never_; }

  // How a condition is tested on a run: Select takes the records of a run that satisfy it,
  // Refine keeps those of a list that do.
  struct Condition;
  using Select = void (*)(const Condition& c, const char* records, size_t count, size_t length,
                          std::vector<uint32_t>& out);
  using Refine = void (*)(const Condition& c, const char* records, size_t length,
                          std::vector<uint32_t>& kept);
  enum class Op { Contains, NotContains, Equal, NotEqual, Greater, Less };
  struct Condition {
    Op op;
    size_t offset;      // from 0 in the record
    size_t width;       // never past the record's end
    std::string value;  // in the table's code page
    FoldedText folded;  // the value as stored bytes show it
    // the value as a number, for an operator other than Contains on an N or F field
    std::optional<dbf::NumberValue> number;
    std::optional<RecordFinder> finder;  // Contains and Doesn't Contain
    std::optional<ColumnScan> column;    // Equal on short records: the value's first byte
    Select select = nullptr;
    Refine refine = nullptr;
    int rank = 0;  // tests that keep few records go first
  };

 private:
  std::vector<Condition> tests_;  // in the order they are applied
  size_t recordLength_ = 0;
  size_t set_ = 0;
  bool never_ = false;
  mutable std::vector<uint32_t> one_;  // Matches' run of one record
};

}  // namespace tabulon::query
