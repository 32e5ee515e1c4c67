#pragma once

#include <string>

namespace tabulon::platform {

// Runs the program on the real terminal with the command tail; restores the terminal
// on every way out. Returns the exit status.
int RunInTerminal(const std::string& commandTail);

}  // namespace tabulon::platform
