#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tabulon::testing {

// Byte-exact index file headers, laid out as the formats' own writers lay them out.
using Bytes = std::vector<uint8_t>;

void PutLe16(Bytes& bytes, size_t at, uint16_t value);
void PutLe32(Bytes& bytes, size_t at, uint32_t value);
void PutBe32(Bytes& bytes, size_t at, uint32_t value);
void PutText(Bytes& bytes, size_t at, const std::string& text);

struct NtxHeader {
  uint8_t flags = 0;  // byte 1, the signature's high byte
  uint16_t updates = 1;
  uint32_t root = 1024;
  uint32_t freeList = 0;
  uint16_t itemSize = 18;
  uint16_t keyLength = 10;
  std::string keyField = "ORDNO";  // the 256 bytes at 22, NUL-filled after the text
  uint8_t unique = 0;
};
Bytes NtxBytes(const NtxHeader& header);

struct NdxHeader {
  uint32_t root = 1;
  uint32_t pages = 2;
  uint16_t keyLength = 6;
  uint16_t maxKeys = 42;
  uint16_t keyType = 0;
  uint8_t unique = 0;
  std::string key = "ORDNO";
};
Bytes NdxBytes(const NdxHeader& header);

struct CompactHeader {
  uint32_t root = 1536;
  uint32_t freeList = 0xFFFFFFFF;
  uint16_t keyLength = 10;
  uint8_t options = 0x20;
  uint16_t order = 0;
  uint16_t forLength = 1;
  std::string expression = "NAME";  // at 512, then a NUL and the FOR expression
  std::string forExpression{};
};
// The 1024-byte compact header of an IDX file or of a CDX tag.
Bytes CompactBytes(const CompactHeader& header);

struct CdxTagSpec {
  std::string name{};
  std::string expression{};
  uint8_t options = 0x60;
};

// A compound index: its directory header at 0, the tag directory's nodes from 1024, then
// each tag's 1024-byte header. With tagsPerLeaf > 0 the directory is an interior root
// over leaves of that many tags each, chained by their sibling pointers.
struct CdxImage {
  Bytes bytes;
  std::vector<uint32_t> leafOffsets;
  std::vector<uint32_t> tagOffsets;
};
CdxImage CdxBytes(const std::vector<CdxTagSpec>& tags, int tagsPerLeaf = 0);

std::string AsString(const Bytes& bytes);

}  // namespace tabulon::testing
