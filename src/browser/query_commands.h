#pragma once

#include "browser/browser.h"

namespace tabulon::browser {

// The browser's side of the queries: the saved view, the hit's record, field and page,
// and leaving the browser after a pass in which a record could not be read.

// Alt-C: count, delete or undelete the records that satisfy the conditions.
Next CountDeleteUndeleteCommand(Browser& browser, int key, bool fromMenu);
// Alt-E: copies the records that satisfy the conditions into a new table or text file.
Next ExtractCommand(Browser& browser, int key, bool fromMenu);
// Alt-S: asks for the search text, then searches forward from the record after the current one.
Next SearchCommand(Browser& browser, int key, bool fromMenu);
// Alt-N: searches forward again for the search text.
Next SearchNextCommand(Browser& browser, int key, bool fromMenu);
// Alt-P: searches backward from the record before the current one; on record 1 the key
// has no command.
Next SearchPrevCommand(Browser& browser, int key, bool fromMenu);

}  // namespace tabulon::browser
