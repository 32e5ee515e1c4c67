#pragma once

#include "browser/browser.h"

namespace tabulon::browser {

// F9: the list view prints every record of the table as a ruled grid from the current
// scroll position, the field view the form of the current record. In the list view the
// record under the cursor becomes the first one shown.
Next PrintRecords(Browser& browser);

}  // namespace tabulon::browser
