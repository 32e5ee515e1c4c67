#include "platform/terminal_console.h"

namespace tabulon::platform {

int RunInTerminal(const std::string&) {
  return 0;
}

}  // namespace tabulon::platform
