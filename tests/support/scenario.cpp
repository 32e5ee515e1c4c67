/*
 * Drives the whole program from a command tail and queued keys, taking the exception for an
 * exhausted key script as the sign that it is waiting.
 */
#include "support/scenario.h"

#include <gtest/gtest.h>

#include "shell/startup.h"

namespace tabulon::testing {

bool Headless::Shown(const std::string& message) const {
  for (const auto& m : clock.Texts())
    if (m == message) return true;
  return false;
}

bool Scenario::Run(const std::string& commandTail, const std::vector<int>& keys) {
  console.AddKeys(keys);
  try {
    exitStatus = shell::RunProgram(session, commandTail);
    return true;
  } catch (const platform::KeyScriptExhausted&) {
    // The exception skips the assignment, so exitStatus keeps its earlier value.
    return false;
  }
}

void Scenario::RunToEnd(const std::string& commandTail, const std::vector<int>& keys) {
  console.AddKeys(keys);
  try {
    exitStatus = shell::RunProgram(session, commandTail);
  } catch (const platform::KeyScriptExhausted& waiting) {
    ADD_FAILURE() << waiting.what();
  }
}

}  // namespace tabulon::testing
