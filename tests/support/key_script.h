#pragma once

#include <string_view>
#include <vector>

namespace tabulon::testing {

// Key scripts for the scripted keyboard: key codes as the platform defines them
// (1-255 a character, minus the scan code for an extended key).

// One key per character of the text, its byte as the code.
std::vector<int> Keys(std::string_view text);
// The key, times times.
std::vector<int> Repeat(int key, int times);
// The keys one after another, times times.
std::vector<int> Repeat(const std::vector<int>& keys, int times);
// The keys of a, then those of b.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b);

}  // namespace tabulon::testing
