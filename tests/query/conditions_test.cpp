/*
 * Checks how conditions on a table's fields are entered, shown and applied to records. A
 * ConditionList starts with one line per field and is filled by Set or by the dialog
 * EnterConditions; a ConditionTest built from the list and the table then answers for the raw
 * bytes of a record. Where records are matched, the layout that makes the table also makes the
 * record bytes, so the field offsets agree. The dialog tests queue their keys in the console
 * before the call and look at the screen from a hook that runs between keys.
 */
#include "query/conditions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/format.h"
#include "platform/key_codes.h"
#include "query/query_fixture.h"
#include "support/key_script.h"

namespace tabulon::testing {
namespace {

// NAME C 10 (record bytes 2-11), AMOUNT N 9.2 (12-20), CODE C 10 (21-30).
TableBuilder Fields() {
  TableBuilder b;
  // Byte 1 of a record is its deletion mark, so NAME begins at 2, AMOUNT at 2 + 10 = 12 and CODE
  // at 12 + 9 = 21. Conditions name these fields by number, from 1.
  b.AddField("NAME", 'C', 10).AddField("AMOUNT", 'N', 9, 2).AddField("CODE", 'C', 10);
  return b;
}

using K = std::vector<int>;

struct Condition {
  int field;
  // Two characters, a shorter operator filled with a blank: "$ " is Contains, "!$" its opposite.
  const char* code;
  std::string value;
};

TEST(TestConditions, ComparesFoldedFieldBytesAsStored) {
  const TableBuilder layout = Fields();
  OpenTable t(layout);
  // "= " takes the field with its blanks, so SMITH fails against the 10 bytes of NAME unless 5
  // blanks follow it. For "> 5" the number decides: 12.50 is greater, though as text the field's
  // leading blank (32) sorts below '5' (53). Folding covers a-z alone, and bytes compare unsigned:
  // 'Z' (90) is below 0x80 (128), which a signed char would make -128.
  struct Case {
    const char* what;
    std::vector<Condition> conditions;
    std::vector<std::string> record;  // NAME, AMOUNT, CODE
    bool matches;
  } cases[] = {
      {"= with the short value", {{1, "= ", "SMITH"}}, {"SMITH", "", ""}, false},
      {"= with the field's blanks", {{1, "= ", "SMITH     "}}, {"SMITH", "", ""}, true},
      {"$ with the short value", {{1, "$ ", "SMITH"}}, {"SMITH", "", ""}, true},
      {"!$", {{1, "!$", "MIT"}}, {"SMITH", "", ""}, false},
      {"!= differs in length", {{1, "!=", "SMITH"}}, {"SMITH", "", ""}, true},
      {"> 5 on a right-aligned number", {{2, "> ", "5"}}, {"", "    12.50", ""}, true},
      {"> typed as stored", {{2, "> ", "     5.00"}}, {"", "    12.50", ""}, true},
      {"> ABC: the value begins the field", {{3, "> ", "ABC"}}, {"", "", "ABC"}, true},
      {"< ABC: the value begins the field", {{3, "< ", "ABC"}}, {"", "", "ABC"}, false},
      {"empty $", {{1, "$ ", ""}}, {"SMITH", "", ""}, true},
      {"empty !$", {{1, "!$", ""}}, {"SMITH", "", ""}, false},
      {"empty =", {{1, "= ", ""}}, {"SMITH", "", ""}, false},
      {"empty !=", {{1, "!=", ""}}, {"SMITH", "", ""}, true},
      {"empty >", {{1, "> ", ""}}, {"SMITH", "", ""}, true},
      {"empty <", {{1, "< ", ""}}, {"SMITH", "", ""}, false},
      {"a value typed in lower case", {{1, "$ ", "abc"}}, {"xAbCx", "", ""}, true},
      {"the record folded a-z", {{1, "= ", "SMITH     "}}, {"smith", "", ""}, true},
      {"bytes above 127 not folded", {{1, "$ ", "\x90"}}, {"\x82", "", ""}, false},
      {"bytes above 127 as they are", {{1, "$ ", "\x82"}}, {"\x82", "", ""}, true},
      {"bytes compared unsigned", {{1, "< ", "\x80"}}, {"ZZZ", "", ""}, true},
      {"two conditions, both hold",
       {{1, "$ ", "SMI"}, {3, "= ", "X         "}},
       {"SMITH", "", "X"},
       true},
      {"two conditions, one fails", {{1, "$ ", "SMI"}, {3, "= ", "Y"}}, {"SMITH", "", "X"}, false},
      {"a second operator replaces the first",
       {{1, "= ", "JONES"}, {1, "$ ", "SMI"}},
       {"SMITH", "", ""},
       true},
      {"an unknown code is skipped", {{1, "<>", "JONES"}}, {"SMITH", "", ""}, true},
      {"no condition", {}, {"SMITH", "", ""}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    query::ConditionList list = query::ConditionList::For(t.table);
    for (const Condition& condition : c.conditions)
      list.Set(condition.field, condition.code, condition.value);
    // Built once the list is complete; a second Set on the same field has by then replaced the
    // first.
    const query::ConditionTest test(list, t.table);
    EXPECT_EQ(test.Matches(layout.RecordBytes(c.record)), c.matches);
    // The same record with its deletion mark set must give the same answer, as the mark takes no
    // part in matching.
    EXPECT_EQ(test.Matches(layout.RecordBytes(c.record, true)), c.matches) << "deleted";
  }
}

// AMOUNT N 10.2, RATE F 12.4, CODE C 6, DUE D 8.
TEST(TestConditions, NumbersOfNAndFFieldsCompareByValue) {
  TableBuilder layout;
  layout.AddField("AMOUNT", 'N', 10, 2).AddField("RATE", 'F', 12, 4);
  layout.AddField("CODE", 'C', 6).AddField("DUE", 'D', 8);
  OpenTable t(layout);
  // Equal numbers may be written differently: "   1000.00" = "1000" holds by value and would fail
  // as text. Both sides must be numbers for that. A blank AMOUNT is not taken as 0 but compared as
  // text, where its blanks sort below "1000", so "< " holds and "> " does not.
  struct Case {
    int field;
    std::string stored;
    const char* code;
    std::string typed;
    bool matches;
  } cases[] = {
      {1, "   1200.50", "> ", "1000", true},
      {1, "    999.99", "> ", "1000", false},
      {1, "   1000.00", "> ", "1000", false},
      {1, "   1000.00", "= ", "1000", true},
      {1, "   1000.00", "!=", "1000", false},
      {1, "   1000.00", "!=", "1000.01", true},
      {1, "   1000.00", "< ", "1000.01", true},
      {1, "   1000.00", "< ", "  1000  ", false},
      {1, "     -5.00", "< ", "-4", true},
      {1, "     -5.00", "> ", "-6", true},
      {1, "     -5.00", "> ", "+3", false},
      {1, "      0.00", "= ", "-0", true},
      {1, "    1.5e03", "= ", "1500", true},
      {1, "    1500.0", "= ", "1.5E3", true},
      {2, " 1.00000e+0", "= ", "1", true},
      {2, "      1.2500", "> ", "1.2", true},
      {2, "      1.2500", "< ", ".5e1", true},
      // the field's text is no number: compared as text, blanks and asterisks before digits
      {1, "", "> ", "1000", false},
      {1, "", "< ", "1000", true},
      {1, "", "!=", "1000", true},
      {1, "**********", "= ", "1000", false},
      {1, "**********", "< ", "1000", true},
      {1, "   1.2.3  ", "> ", "1", false},
      // the typed value is no number: compared as text
      {1, "   1200.50", "> ", "ABC", false},
      {1, "   1200.50", "< ", "ABC", true},
      {1, "   1200.50", "= ", "", false},
      {1, "   1200.50", "> ", "", true},
      {1, "   1200.50", "> ", "1,000", false},
      // Contains and Doesn't Contain compare text
      {1, "   1000.00", "$ ", "1000", true},
      {1, "   1000.00", "$ ", "1000.0000", false},
      {1, "   1000.00", "!$", "1E3", true},
      // C and D fields compare text, digits or not
      {3, "900", "> ", "1000", true},
      {4, "19940305", "> ", "2000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.field) + " \"" + c.stored + "\" " + c.code + " \"" +
                 c.typed + "\"");
    std::vector<std::string> values(4);
    // Fields count from 1 and the vector from 0. The other three values stay empty.
    values[static_cast<size_t>(c.field - 1)] = c.stored;
    query::ConditionList list = query::ConditionList::For(t.table);
    list.Set(c.field, c.code, c.typed);
    const std::string record = layout.RecordBytes(values);
    EXPECT_EQ(query::ConditionTest(list, t.table).Matches(record), c.matches);
    // Fields 3 and 4 are C and D, and a '$' in either place of the code marks the two Contains
    // operators; these compare text whatever the digits, so the number rule is not asked about
    // them.
    if (c.field <= 2 && c.code[0] != '$' && c.code[1] != '$') {
      // the rule itself, as the pass over blocks takes it
      const auto typed = dbf::NumberValue::Of(c.typed);
      // recordOffset() counts from 1 and substr from 0: AMOUNT, at record byte 2, is cut from
      // index 1 for its 10 bytes. A typed value that is no number gives no order at all.
      const auto order =
          typed ? query::CompareAsNumbers(record.substr(t.table.field(c.field).recordOffset() - 1,
                                                        t.table.field(c.field).Length()),
                                          *typed)
                : std::nullopt;
      // An order exists just when both texts are numbers: there is none for "1,000" typed or "
      // 1.2.3  " stored, and the matching falls back to text.
      EXPECT_EQ(order.has_value(), typed && dbf::ParseNumberText(c.stored).has_value());
    }
  }
}

TEST(TestConditions, NarrowedFieldIsComparedOverItsDisplayWidth) {
  const TableBuilder layout = Fields();
  OpenTable t(layout);
  // With 3 columns shown, "= " looks at the first 3 bytes of SMITH, so "SMI" is equal and the 5
  // bytes of "SMITH" cannot be.
  t.table.field(1).SetDisplayWidth(3);
  query::ConditionList list = query::ConditionList::For(t.table);
  list.Set(1, "= ", "SMI");
  EXPECT_TRUE(query::ConditionTest(list, t.table).Matches(layout.RecordBytes({"SMITH", "", ""})));
  list.Set(1, "= ", "SMITH");
  EXPECT_FALSE(query::ConditionTest(list, t.table).Matches(layout.RecordBytes({"SMITH", "", ""})));
}

TEST(ConditionList, LinesShowNameOperatorAndValue) {
  OpenTable t(Fields());
  query::ConditionList list = query::ConditionList::For(t.table);
  EXPECT_EQ(list.lines, (std::vector<std::string>{"NAME       ", "AMOUNT     ", "CODE       "}));
  // Field 2 is set before field 1, yet each line keeps its field's place. A line is the name
  // filled to 11 columns, the two-character operator, a blank and the folded value.
  list.Set(2, "> ", "5.00");
  list.Set(1, "$ ", "smith");
  EXPECT_EQ(list.lines[0], "NAME       $  SMITH");
  EXPECT_EQ(list.lines[1], "AMOUNT     >  5.00");
  list.Clear(2);
  EXPECT_EQ(list.lines[1], "AMOUNT     ");
}

TEST(ConditionList, WholeLevel7NamesWidenTheNameColumns) {
  // names as a level-7 table keeps them: the longest, 21 bytes, and a blank take 22 columns
  OpenTable t(Fields());
  // The list is indexed by field number, so entry 0 stays empty.
  t.table.longNames = {"", "Customer_Name_In_Full", "Amount", "Code"};
  query::ConditionList list = query::ConditionList::For(t.table);
  EXPECT_EQ(list.lines,
            (std::vector<std::string>{"Customer_Name_In_Full ", "Amount                ",
                                      "Code                  "}));
  EXPECT_EQ(query::ConditionTitleFor(list.nameColumns), "Field                 OP Value");
  list.Set(1, "$ ", "smith");
  list.Set(3, "$ ", "A7");
  EXPECT_EQ(list.lines[0], "Customer_Name_In_Full $  SMITH");
  // The long names change the lines and the title; the records are still matched by the field's
  // place, with both conditions required.
  const TableBuilder layout = Fields();
  const query::ConditionTest test(list, t.table);
  EXPECT_TRUE(test.Matches(layout.RecordBytes({"J SMITH", "", "A7"})));
  EXPECT_FALSE(test.Matches(layout.RecordBytes({"J SMITH", "", "A8"})));
}

// The dialog as a user drives it: Enter on a line, an operator's hot letter, the value.
TEST(EnterConditions, TakesTheValueUpToTheCursorAndEscRemovesTheCondition) {
  // The first Enter opens a line's operators, a letter picks one (E for "= ", C for "$ "), and
  // further keys go into the value. What lies left of the cursor is taken: "abcd" and two steps
  // left give AB, while End moves past all 10 columns and adds the 5 blanks that "= " needs to
  // match.
  struct Case {
    const char* what;
    std::vector<int> keys;  // Esc in the list ends them all
    std::vector<std::string> lines;
  } cases[] = {
      {"typed and confirmed at once",
       K{KeyEnter, 'E'} + Keys("smith") + K{KeyEnter},
       {"NAME       =  SMITH", "AMOUNT     ", "CODE       "}},
      {"End takes the field's whole width",
       K{KeyEnter, 'E'} + Keys("smith") + K{KeyEnd, KeyEnter},
       {"NAME       =  SMITH     ", "AMOUNT     ", "CODE       "}},
      {"Enter at once: the empty value",
       {KeyEnter, 'G', KeyEnter},
       {"NAME       >  ", "AMOUNT     ", "CODE       "}},
      {"text right of the cursor is dropped",
       K{KeyEnter, 'C'} + Keys("abcd") + K{KeyLeft, KeyLeft, KeyEnter},
       {"NAME       $  AB", "AMOUNT     ", "CODE       "}},
      {"after Enter the list is on the next line",
       {KeyEnter, 'E', 'A', KeyEnter, KeyEnter, 'L', 'B', KeyEnter},
       {"NAME       =  A", "AMOUNT     <  B", "CODE       "}},
      {"a second operator replaces the first",
       {KeyEnter, 'E', 'A', KeyEnter, KeyUp, KeyEnter, 'N', 'B', KeyEnter},
       {"NAME       != B", "AMOUNT     ", "CODE       "}},
      {"Esc at the value removes a condition set before",
       {KeyEnter, 'E', 'A', KeyEnter, KeyUp, KeyEnter, 'D', KeyEsc},
       {"NAME       ", "AMOUNT     ", "CODE       "}},
      {"Esc at the operator keeps the line",
       {KeyEnter, 'E', 'A', KeyEnter, KeyUp, KeyEnter, KeyEsc},
       {"NAME       =  A", "AMOUNT     ", "CODE       "}},
      {"a function key shows the list again",
       {KeyDown, KeyF2, KeyEnter, 'E', 'A', KeyEnter},
       {"NAME       ", "AMOUNT     =  A", "CODE       "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenTable t(Fields());
    t.ui.currentLegend = "Browser Legend";
    // The hook notes the legend at each wait for a key, so the loop below can check that the
    // dialog's own legend stood throughout, and the browser's must be back once the dialog
    // returns.
    std::vector<std::string> legends;
    t.console.betweenKeys = [&](int) { legends.push_back(t.ui.currentLegend); };
    t.console.AddKeys(c.keys + K{KeyEsc});
    const query::ConditionList list = query::EnterConditions(t.ui, t.table);
    EXPECT_EQ(list.lines, c.lines);
    EXPECT_EQ(t.ui.currentLegend, "Browser Legend");
    for (const std::string& legend : legends) EXPECT_EQ(legend, query::ConditionLegend);
  }
}

TEST(EnterConditions, ListIsTitledAndShowsEachLine) {
  OpenTable t(Fields());
  std::vector<int> keys{KeyEnter, 'E', 'A', KeyEnter};
  t.console.AddKeys(keys);
  bool seen = false;
  t.console.betweenKeys = [&](int wait) {
    // The four queued keys answer waits 1 to 4, so at the fifth the condition is set and the list
    // is drawn again.
    if (wait != 5) return;  // the list again, on line 2
    seen = true;
    EXPECT_TRUE(t.ScreenShows("Field      OP Value")) << ScreenText(t.console.grid());
    EXPECT_TRUE(t.ScreenShows("NAME       =  A")) << ScreenText(t.console.grid());
    // No key is left in the queue, so the hook has to supply the Esc that ends the dialog.
    t.console.AddKeys({KeyEsc});
  };
  query::EnterConditions(t.ui, t.table);
  // Without this the test would pass even if the fifth wait did not come.
  EXPECT_TRUE(seen);
}

TEST(EnterConditions, PromptOfAFieldWiderThanTheScreenStaysInsideIt) {
  // 200 bytes need a 201-column edit field; it is cut to 78 and nothing outside the box's
  // rows changes. A one-field table still shows its list.
  TableBuilder b;
  b.AddField("NOTES", 'C', 200);
  OpenTable t(b);
  // Every cell gets a dot, so anything drawn outside the box shows up as a changed row.
  for (int row = 1; row <= 25; ++row) t.ui.screen().PutText(std::string(80, '.'), row, 1, 7);
  const std::string before = ScreenText(t.console.grid());
  int checks = 0;
  t.console.betweenKeys = [&](int wait) {
    // Enter and 'C' answer the first two waits; 'a', 'b', End and Enter answer waits 3 to 6.
    if (wait < 3 || wait > 6) return;  // the value prompt's four keys
    ++checks;
    for (int row = 1; row <= 25; ++row) {
      if (row >= 11 && row <= 13) continue;
      EXPECT_EQ(t.Text(row), std::string(80, '.')) << "row " << row;
    }
    // In code page 437, 0xD6 is the box's upper left corner and 0xBA its side. The dot before them
    // shows that column 1 stays free.
    EXPECT_EQ(t.Chars(11, 1, 16), ".\xD6NOTES Contains") << ScreenText(t.console.grid());
    EXPECT_EQ(t.Chars(12, 1, 2), ".\xBA") << ScreenText(t.console.grid());
  };
  t.console.AddKeys({KeyEnter, 'C', 'a', 'b', KeyEnd, KeyEnter, KeyEsc});
  const query::ConditionList list = query::EnterConditions(t.ui, t.table);
  EXPECT_GT(checks, 0);
  ASSERT_EQ(list.lines.size(), 1u);
  // The edit field is 78 columns wide and End leaves the cursor on its last one, so 77 characters
  // are taken: AB and 75 blanks.
  EXPECT_EQ(list.lines[0], "NOTES      $  AB" + std::string(75, ' '));
  EXPECT_EQ(query::ValueFieldWidth(t.table.field(1)), 78);
  // Both the list and the prompt must put back what they covered.
  EXPECT_EQ(ScreenText(t.console.grid()), before);
}

}  // namespace
}  // namespace tabulon::testing
