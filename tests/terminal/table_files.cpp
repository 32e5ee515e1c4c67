/*
 * Makes a scratch directory and writes into it a one-field table whose header is assembled byte by
 * byte. The size of the file follows from the names: two of them give 65 + 2 x 11 + 1 = 88 bytes.
 */
#include "terminal/table_files.h"

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tabulon::terminal_testing {

ScratchDirectory::ScratchDirectory() {
  char pattern[] = "/tmp/tabulon-terminal-XXXXXX";
  // The array is modified in place, so the path may be taken from it only after this call
  // succeeds.
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteTable(const std::string& path, const std::vector<std::string>& names) {
  constexpr int FieldLength = 10;
  constexpr int HeaderLength = 32 + 32 + 1;
  constexpr int RecordLength = 1 + FieldLength;
  std::string bytes(HeaderLength, '\0');
  bytes[0] = 0x03;  // dBASE III table without memo
  bytes[1] = 126;   // last update 2026-12-22: year - 1900, month, day
  bytes[2] = 12;
  bytes[3] = 22;
  auto count = static_cast<uint32_t>(names.size());
  // Lowest byte first whatever the host's byte order: 300 records give 2C 01 00 00.
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((count >> (8 * i)) & 0xff);
  bytes[8] = static_cast<char>(HeaderLength & 0xff);  // header length, little-endian
  bytes[9] = static_cast<char>(HeaderLength >> 8);
  bytes[10] = static_cast<char>(RecordLength);  // record length, little-endian
  bytes[11] = 0;
  bytes.replace(32, 4, "NAME");  // field name, NUL-padded to 11 bytes
  bytes[32 + 11] = 'C';
  bytes[32 + 16] = FieldLength;
  bytes[HeaderLength - 1] = 0x0D;  // end of the field descriptors
  for (const auto& name : names) {
    std::string value = name.substr(0, FieldLength);
    // Longer names were cut to 10 bytes and shorter ones are filled with blanks here, which keeps
    // records at a fixed 11 bytes.
    value.resize(FieldLength, ' ');
    bytes += ' ' + value;  // not deleted
  }
  bytes += '\x1A';
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace tabulon::terminal_testing
