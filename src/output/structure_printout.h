#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.h"
#include "output/print_destination.h"
#include "output/print_line.h"
#include "output/record_printout.h"

namespace tabulon::output {

// The lines of the structure's printout after the heading: the "Rec #" line when a record
// is shown, then one line per slot of the structure list (slots 1..n are the field lines,
// followed by a blank and the field's bytes of the record when one is shown; empty slots
// give empty lines). The form feed line is not among them.
std::vector<PrintLine> StructureLines(const std::vector<std::string>& slots,
                                      const dbf::Table& table, int64_t recordNumber,
                                      std::string_view recordAnswer);

// The Structure screen's printout to the destination the user chooses. recordNumber 0
// prints no values; recordAnswer is the "Rec #" answer as typed.
PrintEnd PrintStructure(const PrintContext& context, const std::vector<std::string>& slots,
                        const dbf::Table& table, int64_t recordNumber,
                        std::string_view recordAnswer);

}  // namespace tabulon::output
