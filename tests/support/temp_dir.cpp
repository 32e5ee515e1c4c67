/*
 * Gives a test a private directory and whole-file binary reads and writes inside it. The
 * constructor fixes the path, the members join a name to it and pass the work to the two free
 * functions, and the destructor removes the tree. Failures to create or write throw, while
 * failures during cleanup are meant to go unreported.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tabulon::testing {

TempDir::TempDir(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so afterwards the pattern holds the real name;
  // it needs writable storage, hence the string's own buffer.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary directory " + pattern + ": " +
                             std::strerror(errno));
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // make everything removable again (tests may drop permissions)
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(std::string_view name, std::string_view bytes) const {
  WriteFileBytes(*this / name, bytes);
}

void TempDir::Write(std::string_view name, const std::vector<uint8_t>& bytes) const {
  WriteFileBytes(*this / name,
                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempDir::Read(std::string_view name) const {
  return ReadFileBytes(*this / name);
}

bool TempDir::Exists(std::string_view name) const {
  return std::filesystem::exists(*this / name);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // A file that could not be opened adds nothing here, so it reads the same as an empty one.
  return bytes.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed, so this test reports it too.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace tabulon::testing
