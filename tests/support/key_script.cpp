/*
 * Builds key scripts as plain vectors, so pieces can be repeated and joined with +.
 */
#include "support/key_script.h"

#include <cstdint>

namespace tabulon::testing {

std::vector<int> Keys(std::string_view text) {
  std::vector<int> keys;
  // Without the cast, a byte above 127 could turn negative where char is signed and pass for an
  // extended key.
  for (char c : text) keys.push_back(static_cast<uint8_t>(c));
  return keys;
}

std::vector<int> Repeat(int key, int times) {
  return std::vector<int>(static_cast<size_t>(times), key);
}

std::vector<int> Repeat(const std::vector<int>& keys, int times) {
  std::vector<int> repeated;
  for (int i = 0; i < times; ++i) repeated.insert(repeated.end(), keys.begin(), keys.end());
  return repeated;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace tabulon::testing
