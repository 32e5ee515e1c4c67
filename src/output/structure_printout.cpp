#include "output/structure_printout.h"

#include <optional>

#include "dbf/record_access.h"

namespace tabulon::output {

std::vector<std::string> StructureLines(const std::vector<std::string>& slots,
                                        const dbf::Table& table, int64_t recordNumber,
                                        std::string_view recordAnswer) {
  std::vector<std::string> lines;
  if (recordNumber > 0) lines.push_back(std::string(18, ' ') + "Rec #" + std::string(recordAnswer));
  const int n = table.fieldCount();
  for (size_t slot = 1; slot <= slots.size(); ++slot) {
    std::string line = slots[slot - 1];
    const int f = static_cast<int>(slot);
    if (recordNumber > 0 && f <= n) {
      line += ' ';
      line += dbf::FieldBytes(table, f, table.field(f).displayWidth());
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
  for (const std::string& line : StructureLines(slots, table, recordNumber, recordAnswer))
    if (!channel->Line(line)) break;
  channel->FormFeedLine();
  return FinishPrintout(context.ui, *channel) ? PrintEnd::Printed : PrintEnd::Failed;
}

}  // namespace tabulon::output
