#include "shell/startup.h"

namespace tabulon::shell {

int RunProgram(Session& session, const std::string& commandTail) {
  (void)session;
  (void)commandTail;
  return 0;
}

}  // namespace tabulon::shell
