#pragma once

#include "browser/browser.h"

namespace tabulon::browser {

// Alt-A: the search over all tables runs over the listed tables, which only the shell
// holds, so the browser ends here, its table closed, with Alt-A as the key that ended
// it; its caller runs the search and the File list follows, its directory read again.
Next SearchAllCommand(Browser& browser, int key, bool fromMenu);

}  // namespace tabulon::browser
