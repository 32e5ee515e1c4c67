/*
 * Looks for bytes that may begin a match, ignoring the case of letters, many bytes at a time where
 * the processor can. One path takes a Probe and returns the next place where a text's first and
 * last bytes both fit; the bytes between are left for the caller to compare. The other tests one
 * fixed byte of every record in a run and appends the matching record numbers. Both fold by OR-ing
 * a mask into the stored byte before comparing, and both finish byte by byte what is too short for
 * a whole vector.
 */
#include "query/candidate_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TABULON_SEARCH_X86 1
#endif

namespace tabulon::query {

namespace {

constexpr uint8_t LetterBit = 0x20;

using CandidateScan = size_t (*)(const char* bytes, size_t from, size_t end, const Probe& probe);

size_t NextCandidateScalar(const char* bytes, size_t from, size_t end, const Probe& probe) {
  for (; from < end; ++from) {
    if ((static_cast<uint8_t>(bytes[from]) | probe.first.mask) == probe.first.want &&
        (static_cast<uint8_t>(bytes[from + probe.lastAt]) | probe.last.mask) == probe.last.want)
      return from;
  }
  return end;
}

#if defined(TABULON_SEARCH_X86)

size_t NextCandidateSse2(const char* bytes, size_t from, size_t end, const Probe& probe) {
  const __m128i first = _mm_set1_epi8(static_cast<char>(probe.first.want));
  const __m128i firstMask = _mm_set1_epi8(static_cast<char>(probe.first.mask));
  const __m128i last = _mm_set1_epi8(static_cast<char>(probe.last.want));
  const __m128i lastMask = _mm_set1_epi8(static_cast<char>(probe.last.mask));
  // A block reads up to from + 15 + lastAt, within the readable end - 1 + lastAt because from + 16
  // <= end.
  for (; from + 16 <= end; from += 16) {
    const __m128i head =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from)), firstMask);
    const __m128i tail = _mm_or_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from + probe.lastAt)), lastMask);
    const int hits =
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, last)));
    // Bit i stands for place from + i, so the lowest set bit is the earliest candidate. The zero
    // test must come first: __builtin_ctz is undefined for 0.
    if (hits != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
  return NextCandidateScalar(bytes, from, end, probe);
}

// The target attribute allows AVX2 here whatever the build's baseline, so this may run only after
// the processor check.
__attribute__((target("avx2"))) size_t NextCandidateAvx2(const char* bytes, size_t from, size_t end,
                                                         const Probe& probe) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(probe.first.want));
  const __m256i firstMask = _mm256_set1_epi8(static_cast<char>(probe.first.mask));
  const __m256i last = _mm256_set1_epi8(static_cast<char>(probe.last.want));
  const __m256i lastMask = _mm256_set1_epi8(static_cast<char>(probe.last.mask));
  for (; from + 32 <= end; from += 32) {
    const __m256i head = _mm256_or_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + from)), firstMask);
    const __m256i tail = _mm256_or_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + from + probe.lastAt)),
        lastMask);
    const unsigned hits = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(head, first), _mm256_cmpeq_epi8(tail, last))));
    if (hits != 0) return from + static_cast<size_t>(__builtin_ctz(hits));
  }
  return NextCandidateSse2(bytes, from, end, probe);
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Returns how many bytes were looked at, a multiple of 32; the caller must test the rest.
__attribute__((target("avx2"))) size_t ColumnChunks(const char* records, size_t bytes,
                                                    FoldedByte byte, const uint32_t* phases,
                                                    size_t length, uint64_t reciprocal,
                                                    std::vector<uint32_t>& out) {
  const __m256i want = _mm256_set1_epi8(static_cast<char>(byte.want));
  const __m256i mask = _mm256_set1_epi8(static_cast<char>(byte.mask));
  size_t phase = 0;
  size_t at = 0;
  for (; at + 32 <= bytes; at += 32) {
    const __m256i chunk =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(records + at)), mask);
    // The phase mask drops equal bytes that stand elsewhere in their records.
    uint32_t hits =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, want))) & phases[phase];
    for (; hits != 0; hits &= hits - 1) {
      const uint64_t place = at + static_cast<size_t>(__builtin_ctz(hits));
      // Divides by the record length without a division: for length 10 the reciprocal is
      // 429496730, and place 25 gives 10737418250 >> 32 = 2.
      out.push_back(static_cast<uint32_t>((place * reciprocal) >> 32));
    }
    // The pattern of places repeats after length chunks, as 32 * length bytes are whole records.
    if (++phase == length) phase = 0;
  }
  return at;
}

CandidateScan ChooseCandidateScan() {
  // the processor's features are read once here, whenever the first search runs
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? NextCandidateAvx2 : NextCandidateSse2;
}

#else

CandidateScan ChooseCandidateScan() {
  return NextCandidateScalar;
}

#endif

}  // namespace

// A ColumnScan comes only from here, after the AVX2 check, which is why Select can call
// ColumnChunks without asking again.
std::optional<ColumnScan> ColumnScan::For(size_t length, size_t offset, FoldedByte byte) {
#if defined(TABULON_SEARCH_X86)
  static const bool avx2 = HasAvx2();
  if (!avx2 || length == 0 || length > LongestRecord || offset >= length) return std::nullopt;
  ColumnScan scan;
  scan.length_ = length;
  scan.offset_ = offset;
  scan.byte_ = byte;
  // Rounded down, length 10 would give 429496729, and place 10 would fall in record 0 instead of
  // 1.
  scan.reciprocal_ = ((uint64_t{1} << 32) + length - 1) / length;
  // With length 10 and offset 3, phase 0 gets bits 3, 13 and 23, phase 1 bits 1, 11, 21 and 31.
  for (size_t phase = 0; phase < length; ++phase)
    for (size_t j = 0; j < 32; ++j)
      if ((32 * phase + j) % length == offset) scan.phases_[phase] |= uint32_t{1} << j;
  return scan;
#else
  (void)length;
  (void)offset;
  (void)byte;
  return std::nullopt;
#endif
}

void ColumnScan::Select(const char* records, size_t count, std::vector<uint32_t>& out) const {
  const size_t bytes = count * length_;
  // Stays 0 when the chunks are not used, so the loop below then tests every record.
  size_t done = 0;
#if defined(TABULON_SEARCH_X86)
  // the product gives a place's record exactly while places stay below 2^32 / length
  if (bytes < (uint64_t{1} << 26))
    done = ColumnChunks(records, bytes, byte_, phases_.data(), length_, reciprocal_, out);
#endif
  // the records whose byte lies past the chunks looked at, one by one
  for (size_t i = done / length_; i < count; ++i) {
    const size_t place = i * length_ + offset_;
    // The record cut by the last chunk's end may have been tested already; testing it again would
    // list it twice. With length 10 and done 32, record 3 is skipped for offset 1 (place 31) but
    // tested for offset 3 (place 33).
    if (place < done) continue;
    if ((static_cast<uint8_t>(records[place]) | byte_.mask) == byte_.want)
      out.push_back(static_cast<uint32_t>(i));
  }
}

FoldedByte FoldedByteOf(char textByte) {
  const auto byte = static_cast<uint8_t>(textByte);
  // Only capitals get the mask: with it, '@' (0x40) would also match 0x60.
  const uint8_t mask = byte >= 'A' && byte <= 'Z' ? LetterBit : 0;
  return {static_cast<uint8_t>(byte | mask), mask};
}

FoldedText::FoldedText(std::string_view text) {
  for (const char b : text) {
    const FoldedByte folded = FoldedByteOf(b);
    want_ += static_cast<char>(folded.want);
    mask_ += static_cast<char>(folded.mask);
  }
}

Probe ProbeOf(std::string_view text) {
  // Keeps front() and back() off an empty text and size() - 1 from wrapping round.
  if (text.empty()) return {};
  return {FoldedByteOf(text.front()), FoldedByteOf(text.back()), text.size() - 1};
}

size_t NextCandidate(const char* bytes, size_t from, size_t end, const Probe& probe) {
  // chosen at the first use, not among the static constructors: a search may run in one
  static const CandidateScan Scan = ChooseCandidateScan();
  return Scan(bytes, from, end, probe);
}

}  // namespace tabulon::query
