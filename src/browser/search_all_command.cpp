/*
 * Ends the browser with the SearchAll exit, whichever key or menu called it.
 */
#include "browser/search_all_command.h"

#include "platform/key_codes.h"

namespace tabulon::browser {

Next SearchAllCommand(Browser&, int, bool) {
  return Next::End(BrowserExit::Kind::SearchAll);
}

}  // namespace tabulon::browser
