#pragma once

#include <string>

#include "shell/session.h"

namespace tabulon::shell {

// The program's entry: fills the Session state, resolves the command tail and runs the
// screens until the program ends. Returns the exit status.
int RunProgram(Session& session, const std::string& commandTail);

}  // namespace tabulon::shell
