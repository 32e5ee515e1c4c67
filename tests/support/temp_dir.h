#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon::testing {

// A fresh directory under the system's temporary directory, named prefix-XXXXXX and
// removed with everything in it. Throws when it cannot be made.
class TempDir {
 public:
  TempDir() : TempDir("tabulon") {}
  explicit TempDir(std::string_view prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  void Write(std::string_view name, std::string_view bytes) const;
  void Write(std::string_view name, const std::vector<uint8_t>& bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::string path_;
};

// The file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Throws when the file cannot be written.
void WriteFileBytes(const std::string& path, std::string_view bytes);

}  // namespace tabulon::testing
