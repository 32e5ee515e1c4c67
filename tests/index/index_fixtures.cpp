/*
 * Builds index file images in memory, field by field at fixed offsets, for tests that need exact
 * bytes. NtxBytes and NdxBytes each give one header block, and CompactBytes gives the 1024-byte
 * header that CdxBytes uses for both the tag directory and its tags. CdxBytes lays out the
 * directory header, an optional interior root, the leaves and then the tag headers, and records
 * where the leaves and tags landed. The tags' own keys are not built. The Put functions write
 * through at(), so an offset outside the image throws.
 */
#include "index/index_fixtures.h"

#include <algorithm>

namespace tabulon::testing {

void PutLe16(Bytes& bytes, size_t at, uint16_t value) {
  bytes.at(at) = static_cast<uint8_t>(value);
  bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

void PutLe32(Bytes& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

// High byte first, unlike the other numbers here; the entries of an interior node need it.
void PutBe32(Bytes& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void PutText(Bytes& bytes, size_t at, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) bytes.at(at + i) = static_cast<uint8_t>(text[i]);
}

Bytes NtxBytes(const NtxHeader& h) {
  Bytes b(1024, 0);
  b[0] = 6;  // the signature's low byte
  b[1] = h.flags;
  PutLe16(b, 2, h.updates);
  PutLe32(b, 4, h.root);
  PutLe32(b, 8, h.freeList);
  PutLe16(b, 12, h.itemSize);
  PutLe16(b, 14, h.keyLength);
  PutLe16(b, 18, 40);  // maximum items
  PutLe16(b, 20, 20);  // half page
  // At most 256 bytes from offset 22 end just before byte 278, so a long key can't reach the
  // unique flag.
  PutText(b, 22, h.keyField.substr(0, 256));
  b[278] = h.unique;
  return b;
}

Bytes NdxBytes(const NdxHeader& h) {
  Bytes b(512, 0);
  PutLe32(b, 0, h.root);
  PutLe32(b, 4, h.pages);
  PutLe16(b, 12, h.keyLength);
  PutLe16(b, 14, h.maxKeys);
  PutLe16(b, 16, h.keyType);
  PutLe16(b, 18, static_cast<uint16_t>(h.keyLength + 8));  // the size of one key item
  b[23] = h.unique;
  // 24 + 488 is 512, so the longest key text ends exactly at the end of the page.
  PutText(b, 24, h.key.substr(0, 488));
  return b;
}

Bytes CompactBytes(const CompactHeader& h) {
  Bytes b(1024, 0);
  PutLe32(b, 0, h.root);
  PutLe32(b, 4, h.freeList);
  PutLe16(b, 12, h.keyLength);
  b[14] = h.options;
  b[15] = 1;  // signature
  PutLe16(b, 502, h.order);
  PutLe16(b, 506, h.forLength);
  // The stored length includes the closing zero byte. For "NAME" it is 5, and a FOR expression
  // would start at 512 + 5 = 517.
  PutLe16(b, 510, static_cast<uint16_t>(h.expression.size() + 1));
  PutText(b, 512, h.expression);
  if (!h.forExpression.empty()) PutText(b, 512 + h.expression.size() + 1, h.forExpression);
  return b;
}

namespace {

constexpr int DirectoryKeyLength = 10;

// Directory keys are exactly 10 bytes: longer names are cut and shorter ones filled with blanks.
std::string Padded(const std::string& name) {
  std::string key = name.substr(0, DirectoryKeyLength);
  key.resize(DirectoryKeyLength, ' ');
  return key;
}

// A leaf of the tag directory: 3-byte entries of a 16-bit record number (the tag header's
// offset), 4 bits of duplicate count and 4 of trailing count; keys from the node's end.
void PutLeaf(Bytes& b, size_t node, const std::vector<std::string>& names,
             const std::vector<uint32_t>& records, bool root) {
  // 2 marks a leaf and 1 is added when it is also the root. Both neighbours start as 0xFFFFFFFF,
  // none; CdxBytes overwrites them when there are several leaves.
  PutLe16(b, node, root ? 3 : 2);
  PutLe16(b, node + 2, static_cast<uint16_t>(names.size()));
  PutLe32(b, node + 4, 0xFFFFFFFF);
  PutLe32(b, node + 8, 0xFFFFFFFF);
  PutLe32(b, node + 14, 0xFFFF);
  b[node + 18] = 0x0F;
  b[node + 19] = 0x0F;
  b[node + 20] = 16;
  b[node + 21] = 4;
  b[node + 22] = 4;
  b[node + 23] = 3;
  size_t keyEnd = node + 512;
  std::string previous;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string key = Padded(names[i]);
    // A key stores only what differs from the key before it. After "NAME", "NAMES" shares 4 bytes
    // and ends in 5 blanks, so only "S" is stored. Trailing blanks are counted only beyond the
    // shared part, so no byte counts twice; a repeated name stores nothing.
    size_t duplicate = 0;
    while (duplicate < previous.size() && previous[duplicate] == key[duplicate]) ++duplicate;
    size_t trailing = 0;
    while (trailing < key.size() - duplicate && key[key.size() - 1 - trailing] == ' ') ++trailing;
    size_t stored = key.size() - duplicate - trailing;
    keyEnd -= stored;
    PutText(b, keyEnd, key.substr(duplicate, stored));
    // The record must be below 65536, or its high bits would run into the two counts. The counts
    // are at most 10, so 4 bits hold each.
    uint32_t value =
        records[i] | static_cast<uint32_t>(duplicate) << 16 | static_cast<uint32_t>(trailing) << 20;
    size_t entry = node + 24 + 3 * i;
    b[entry] = static_cast<uint8_t>(value);
    b[entry + 1] = static_cast<uint8_t>(value >> 8);
    b[entry + 2] = static_cast<uint8_t>(value >> 16);
    previous = key;
  }
  // The free space is the gap between the last 3-byte entry and the lowest stored key.
  PutLe16(b, node + 12, static_cast<uint16_t>(keyEnd - (node + 24 + 3 * names.size())));
}

}  // namespace

// With tagsPerLeaf at 0 a single leaf at 1024 is the root. A positive value puts an interior root
// at 1024 and the leaves from 1536 on, even if there is just one. Tags are placed in the order
// given, without sorting.
CdxImage CdxBytes(const std::vector<CdxTagSpec>& tags, int tagsPerLeaf) {
  CdxImage image;
  const size_t perLeaf =
      tagsPerLeaf > 0 ? static_cast<size_t>(tagsPerLeaf) : std::max<size_t>(tags.size(), 1);
  // Rounds up: 5 tags at 2 per leaf give (5 + 1) / 2 = 3 leaves, which puts the first tag header
  // at 1536 + 3 * 512 = 3072. No tags still give one empty leaf.
  const size_t leaves =
      tagsPerLeaf > 0 ? std::max<size_t>((tags.size() + perLeaf - 1) / perLeaf, 1) : 1;
  const bool interior = tagsPerLeaf > 0;
  const size_t firstLeaf = interior ? 1536 : 1024;
  const size_t firstTag = firstLeaf + 512 * leaves;
  image.bytes = CompactBytes({.root = 1024,
                              .freeList = 0,
                              .keyLength = DirectoryKeyLength,
                              .options = 0xE0,
                              .forLength = 1,
                              .expression = ""});
  // The image gets its full size before anything is copied in, as the copies and the Put functions
  // don't extend it.
  image.bytes.resize(firstTag + 1024 * tags.size(), 0);
  for (size_t t = 0; t < tags.size(); ++t) {
    image.tagOffsets.push_back(static_cast<uint32_t>(firstTag + 1024 * t));
    Bytes header = CompactBytes({.root = 0,
                                 .freeList = 0xFFFFFFFF,
                                 .keyLength = 4,
                                 .options = tags[t].options,
                                 .expression = tags[t].expression});
    std::copy(header.begin(), header.end(),
              image.bytes.begin() + static_cast<long>(firstTag + 1024 * t));
  }
  for (size_t l = 0; l < leaves; ++l) {
    // The last leaf may be shorter: of 5 tags at 2 per leaf, leaf 2 holds only tag 4.
    size_t from = l * perLeaf, to = std::min(tags.size(), from + perLeaf);
    std::vector<std::string> names;
    std::vector<uint32_t> records;
    for (size_t t = from; t < to; ++t) {
      names.push_back(tags[t].name);
      records.push_back(image.tagOffsets[t]);
    }
    size_t node = firstLeaf + 512 * l;
    image.leafOffsets.push_back(static_cast<uint32_t>(node));
    PutLeaf(image.bytes, node, names, records, !interior);
    if (interior) {
      // Links each leaf to its neighbours by offset; the outer ends keep 0xFFFFFFFF.
      PutLe32(image.bytes, node + 4, l == 0 ? 0xFFFFFFFF : static_cast<uint32_t>(node - 512));
      PutLe32(image.bytes, node + 8,
              l + 1 == leaves ? 0xFFFFFFFF : static_cast<uint32_t>(node + 512));
    }
  }
  if (interior) {
    // The root over the leaves: each entry the leaf's last key, its record, the leaf.
    PutLe16(image.bytes, 1024, 1);
    PutLe16(image.bytes, 1026, static_cast<uint16_t>(leaves));
    PutLe32(image.bytes, 1028, 0xFFFFFFFF);
    PutLe32(image.bytes, 1032, 0xFFFFFFFF);
    for (size_t l = 0; l < leaves; ++l) {
      size_t last = std::min(tags.size(), (l + 1) * perLeaf);
      // Entries are 18 bytes after a 12-byte node head: the key, the record and the child offset.
      // The 512-byte node has room for 27 of them.
      size_t entry = 1024 + 12 + l * (DirectoryKeyLength + 8);
      // Without tags there is no last key to copy, so the entry holds only the offset of the empty
      // leaf.
      if (last > 0) {
        PutText(image.bytes, entry, Padded(tags[last - 1].name));
        PutBe32(image.bytes, entry + DirectoryKeyLength, image.tagOffsets[last - 1]);
      }
      PutBe32(image.bytes, entry + DirectoryKeyLength + 4, image.leafOffsets[l]);
    }
  }
  return image;
}

std::string AsString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace tabulon::testing
