#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.h"
#include "output/print_destination.h"

namespace tabulon::output {

// The list view as the browser lays it out: what its printout follows.
struct ListLayout {
  std::string gridLine;  // the whole grid line: ┌NAME──────┬AGE┐
  int scrollColumn = 1;  // the grid line's position shown in screen column 1
  int firstField = 1;    // the fields whose cells start on the screen
  int lastField = 0;
  int columnLimit = 0;  // the widest a column is laid out; 0 for no limit
};

// The form of the field view: lines 1..lastFormLine, the odd ones edges with the names.
struct FormLayout {
  std::vector<std::string> lines;
  int lastFormLine = 0;
};

// The printed line width of the list view: the grid line from scrollColumn on.
inline constexpr int ListPrintWidth = 79;

// The grid line from scrollColumn on, cut or padded with blanks to 79 characters.
std::string TopRule(const ListLayout& layout);
// The top rule with ┬ turned into ┴, ┐ into ┘ and ┌ into └.
std::string BottomRule(std::string_view topRule);
// One record's line from the Record buffer: │ under each field's opening ┌ or ┬, the
// field's bytes under its name, and │ at closingPosition (from 1; 0 for none), cut at 79.
std::string ListLine(const ListLayout& layout, const dbf::Table& table, int closingPosition);
// The form's lines with the Record buffer's values put into the value lines.
std::vector<std::string> FormLines(const FormLayout& form, const dbf::Table& table);

// Reads record n into the table's Record buffer and reports a failure as the caller
// reports its own; false when the read failed (the buffer's old bytes are printed then).
using RecordReader = std::function<bool(int64_t recordNumber)>;

enum class PrintEnd {
  Printed,
  Cancelled,  // no destination: nothing was printed
  Stopped,    // Esc during the records; the printout was ended properly
  Failed,     // a write failed; its message has been shown
};

// The list view's printout: every record of the table as a line of a ruled grid, Esc
// stopping it before any record; the bottom rule and the form feed end it in any case.
PrintEnd PrintList(const PrintContext& context, const ListLayout& layout, dbf::Table& table,
                   const RecordReader& read);
// The field view's printout: the form of one record.
PrintEnd PrintForm(const PrintContext& context, const FormLayout& form, dbf::Table& table,
                   int64_t recordNumber, const RecordReader& read);

}  // namespace tabulon::output
