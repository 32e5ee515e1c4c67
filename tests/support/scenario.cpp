#include "support/scenario.h"

#include <gtest/gtest.h>

#include "shell/startup.h"

namespace tabulon::testing {

bool Scenario::Run(const std::string& commandTail, const std::vector<int>& keys) {
  console.AddKeys(keys);
  try {
    exitStatus = shell::RunProgram(session, commandTail);
    return true;
  } catch (const platform::KeyScriptExhausted&) {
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

std::string Scenario::Text(int row) const {
  std::string text = Row(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool Scenario::Shown(const std::string& message) const {
  for (const auto& m : clock.Texts())
    if (m == message) return true;
  return false;
}

bool Scenario::ScreenShows(const std::string& text) const {
  for (int row = 1; row <= 25; ++row)
    if (Row(row).find(text) != std::string::npos) return true;
  return false;
}

std::vector<int> Keys(const std::string& text) {
  std::vector<int> keys;
  for (char c : text) keys.push_back(static_cast<uint8_t>(c));
  return keys;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace tabulon::testing
