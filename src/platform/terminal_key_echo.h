#pragma once

#include "platform/console.h"

namespace tabulon::platform {

// A screen that shows the code of every key read, for checking what a terminal's keys
// decode to. Ctrl-Q (17) ends it. Returns the exit status.
int RunKeyEcho(Console& console);

}  // namespace tabulon::platform
