#pragma once

#include "browser/browser.h"

namespace tabulon::browser {

// F5: the "Record Functions:" menu at the text cursor and the function chosen, on the
// current record (list view: the one under the cursor; field view: the one shown).
// Append, insert, eradicate, pack and zap change the table as a whole and cannot be
// undone; paste is an in-place change that can. Ends the browser (Esc) once a pack, zap
// or eradicate has left the table without records; otherwise the table is shown again.
Next RecordFunctions(Browser& browser);

}  // namespace tabulon::browser
