#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser.h"
#include "dbf/table.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "ui/ui.h"

namespace tabulon::browser {

// F9: the list view prints every record of the table as a ruled grid from the current
// scroll position, the field view the form of the current record. In the list view the
// record under the cursor becomes the first one shown.
Next PrintRecords(Browser& browser);

// The Structure screen's printout (its heading, the "Rec #" line and the structure list
// with the record's values), for the screen that opens the browser: the printouts live
// below the browser, where only it reaches them. recordNumber 0 prints no values.
void PrintStructure(ui::Ui& ui, const platform::Files& files, platform::Printer& printer,
                    const std::string& tablePath, const std::vector<std::string>& slots,
                    const dbf::Table& table, int32_t recordNumber, std::string_view recordAnswer);

}  // namespace tabulon::browser
