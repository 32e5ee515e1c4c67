#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A text byte by byte as FoldedByteOf gives it: what stored bytes must hold to show it.
class FoldedText {
 public:
  FoldedText() = default;
  explicit FoldedText(std::string_view text);

  size_t size() const { return want_.size(); }
  bool empty() const { return want_.empty(); }
  FoldedByte Byte(size_t i) const {
    return {static_cast<uint8_t>(want_[i]), static_cast<uint8_t>(mask_[i])};
  }
  // The size() bytes from at show the text.
  bool At(const char* at) const {
    for (size_t i = 0; i < want_.size(); ++i)
      if ((static_cast<uint8_t>(at[i]) | static_cast<uint8_t>(mask_[i])) !=
          static_cast<uint8_t>(want_[i]))
        return false;
    return true;
  }

 private:
  std::string want_;  // each capital A-Z as its small letter, every other byte itself
  std::string mask_;  // 0x20 where the text holds a capital A-Z, else 0
};

// One byte of every record of a run of short records, looked at 32 records' bytes at a
// time: the records whose byte at a place holds a folded byte.
class ColumnScan {
 public:
  static constexpr size_t LongestRecord = 64;
  // Nothing where the records are longer than LongestRecord bytes or the processor has no
  // instructions for it; offset is from 0 in the record, below length.
  static std::optional<ColumnScan> For(size_t length, size_t offset, FoldedByte byte);

  // The records of a run (count records one after another) whose byte at the place holds
  // the byte, as indices from 0 appended to out in ascending order.
  void Select(const char* records, size_t count, std::vector<uint32_t>& out) const;

 private:
  ColumnScan() = default;
  size_t length_ = 1;
  size_t offset_ = 0;
  FoldedByte byte_;
  uint64_t reciprocal_ = 0;  // 2^32 / length_, rounded up: a place's record by a product
  // For the k-th 32 bytes of a run, phases_[k % length_]: bit j set where byte j is at the
  // place in its record.
  std::array<uint32_t, LongestRecord> phases_{};
};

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
