/*
 * Turns the structure list into print lines and sends them to the destination the user chooses.
 * PrintStructure asks for the channel before it builds a line, so a cancelled choice prints
 * nothing, and FinishPrintout's answer alone decides between Printed and Failed.
 */
#include "output/structure_printout.h"

#include <optional>

#include "dbf/record_access.h"

namespace tabulon::output {

std::vector<PrintLine> StructureLines(const std::vector<std::string>& slots,
                                      const dbf::Table& table, int64_t recordNumber,
                                      std::string_view recordAnswer) {
  std::vector<PrintLine> lines;
  if (recordNumber > 0)
    lines.push_back(PrintLine::Cp437(std::string(18, ' ') + "Rec #" + std::string(recordAnswer)));
  const int n = table.fieldCount();
  for (size_t slot = 1; slot <= slots.size(); ++slot) {
    const std::string& text = slots[slot - 1];
    const int f = static_cast<int>(slot);
    // With 5 fields and 7 slots, slots 6 and 7 print their text alone, even when a record is
    // shown.
    const bool values = recordNumber > 0 && f <= n;
    const std::string_view bytes =
        values ? dbf::FieldBytes(table, f, table.field(f).displayWidth()) : std::string_view();
    // A text of 30 bytes with a value of 10 makes a line of 41: column 31 stays blank, the value
    // fills 32 to 41.
    const int width = static_cast<int>(text.size());
    // the list shows its lines as table text: the names are the table's bytes
    PrintLine line(values ? width + 1 + static_cast<int>(bytes.size()) : width);
    line.PutTableWords(1, text, table.codePage);
    if (values) {
      const uint8_t type = table.field(f).type();
      line.PutTable(width + 2, static_cast<int>(bytes.size()), bytes, 0, bytes.size(),
                    type == 'C' || type == 'M' ? table.codePage : platform::CodePage::Cp437);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

PrintEnd PrintStructure(const PrintContext& context, const std::vector<std::string>& slots,
                        const dbf::Table& table, int64_t recordNumber,
                        std::string_view recordAnswer) {
  std::optional<PrintChannel> channel = PrintDestination(context);
  if (!channel) return PrintEnd::Cancelled;
  // A refused line ends the loop, but the form feed line and FinishPrintout still follow.
  for (const PrintLine& line : StructureLines(slots, table, recordNumber, recordAnswer))
    if (!channel->Line(line)) break;
  channel->FormFeedLine();
  return FinishPrintout(context.ui, *channel) ? PrintEnd::Printed : PrintEnd::Failed;
}

}  // namespace tabulon::output
