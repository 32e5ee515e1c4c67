#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.h"
#include "output/print_destination.h"
#include "output/print_line.h"

namespace tabulon::output {

// The form of the field view: lines 1..lastFormLine, the odd ones edges with the names,
// and every field's gridLine and gridColumn set for it.
struct FormLayout {
  std::vector<std::string> lines;
  int lastFormLine = 0;
};

// The printed line width of the list view.
inline constexpr int ListPrintWidth = 79;
// The most bytes of a field one column of the list's printout holds: a column, its
// separator and the closing one fill the line.
inline constexpr int WidestPrintColumn = ListPrintWidth - 2;

// One column of the list's printout: a field, or a piece of a field wider than a page.
struct PrintColumn {
  int field = 0;
  size_t from = 0;  // the field's first byte in this column, from 0
  int bytes = 0;    // how many of the field's bytes it holds
  // The heading: the field's name, and for a piece the bytes it holds ("DESCR 78-154").
  std::string name;
  std::string range;
  int position = 0;  // where its opening separator stands in the line
  int width = 0;     // the positions between its separators
};

// The columns that share the width of a page, with their headings and the same records.
struct PrintStrip {
  std::vector<PrintColumn> columns;
};

// Every field in full, in field order, laid out in strips of at most 79 positions: a
// field that does not fit the rest of a strip opens the next one; a field wider than a
// page is cut into pieces of 77 bytes, each a column of its own. A field's bytes are those
// of its length that lie inside the record.
std::vector<PrintStrip> ListStrips(const dbf::Table& table);

// The strip's rule above its records, ┌NAME──────┬AGE┐, padded with blanks to 79.
PrintLine TopRule(const PrintStrip& strip, const dbf::Table& table);
// The rule below, └NAME──────┴AGE┘.
PrintLine BottomRule(const PrintStrip& strip, const dbf::Table& table);
// The Record buffer's line of the strip: │ before each column, the field's bytes under its
// name, and │ at the end; padded with blanks to 79.
PrintLine ListLine(const PrintStrip& strip, const dbf::Table& table);

// The form's lines with the Record buffer's values put into the value lines. A field
// longer than its cell goes on in further lines under it, as many as its bytes need
// (blanks and NULs at its end need none), each a copy of the value line's frame.
std::vector<PrintLine> FormLines(const FormLayout& form, const dbf::Table& table);

// Reads record n into the table's Record buffer and reports a failure as the caller
// reports its own; false when the read failed (the buffer's old bytes are printed then).
using RecordReader = std::function<bool(int64_t recordNumber)>;

enum class PrintEnd {
  Printed,
  Cancelled,  // no destination: nothing was printed
  Stopped,    // Esc during the records; the printout was ended properly
  Failed,     // a write failed; its message has been shown
};

// The list view's printout: every record of the table as a line of a ruled grid, strip
// after strip, each strip a section of its own that ends in a form feed; the sections
// after the first begin with the heading line again. Esc before any record stops it: the
// strip it stops gets its bottom rule and the form feed, and no strip follows.
PrintEnd PrintList(const PrintContext& context, dbf::Table& table, const RecordReader& read);
// The field view's printout: the form of one record.
PrintEnd PrintForm(const PrintContext& context, const FormLayout& form, dbf::Table& table,
                   int64_t recordNumber, const RecordReader& read);

}  // namespace tabulon::output
