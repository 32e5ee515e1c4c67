#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabulon::query {

// A text byte as a stored byte must show it when a-z of the stored bytes count as
// capitals: a stored byte b shows it when (b | mask) == want. For a capital A-Z the mask
// is 0x20 and want the small letter, so either case matches; every other byte only
// matches itself.
struct FoldedByte {
  uint8_t want = 0;
  uint8_t mask = 0;
};
FoldedByte FoldedByteOf(char textByte);

// The first and the last byte of a text, which a candidate place must hold both.
struct Probe {
  FoldedByte first;
  FoldedByte last;
  size_t lastAt = 0;  // length of the text - 1
};
Probe ProbeOf(std::string_view text);

// The first place p in [from, end) where the probe's first byte stands at p and its last
// at p + lastAt; end when there is none. The bytes up to end - 1 + lastAt are readable.
// Vectorised where the processor allows (chosen at the first call).
size_t NextCandidate(const char* bytes, size_t from, size_t end, const Probe& probe);

}  // namespace tabulon::query
