#pragma once

#include <string>
#include <vector>

namespace tabulon::terminal_testing {

// A fresh directory under /tmp, removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes a small valid table: one character field NAME of 10 bytes, a record per value.
void WriteTable(const std::string& path, const std::vector<std::string>& names);

}  // namespace tabulon::terminal_testing
