#pragma once

#include "browser/browser.h"

namespace tabulon::browser {

// F9: the list view prints every field of every record of the table as a ruled grid, in
// strips as wide as a page; the field view prints the form of the current record, long
// fields going on in further lines. In the list view the record under the cursor becomes
// the first one shown.
Next PrintRecords(Browser& browser);

}  // namespace tabulon::browser
