#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "platform/files.h"

namespace tabulon::fuzz {

// A directory of the target's own under the system's temporary directory, made on the
// first input and removed with what is in it at exit: the files each input is written to.
class Scratch {
 public:
  explicit Scratch(const std::string& target) {
    std::random_device random;
    directory_ = std::filesystem::temp_directory_path() / (target + "-" + std::to_string(random()));
    std::filesystem::create_directories(directory_);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string Path(const char* name) const { return (directory_ / name).string(); }

  platform::Files files;

 private:
  std::filesystem::path directory_;
};

// One scratch directory for the whole run of a target.
inline Scratch& TheScratch(const std::string& target) {
  static Scratch scratch(target);
  return scratch;
}

// The file made (or emptied) to hold the bytes, still open for reading and writing;
// nullopt when it could not be made or written.
inline std::optional<platform::File> WriteInput(const platform::Files& files,
                                                const std::string& path, const uint8_t* data,
                                                size_t size) {
  std::optional<platform::File> created = files.Create(path);
  if (!created) return std::nullopt;
  const auto length = static_cast<int64_t>(size);
  if (size > 0 && created->WriteAt(0, data, length) != length) return std::nullopt;
  return created;
}

// The bytes written to the file, which is then opened afresh as the code under test opens
// it; nullopt when any of it failed.
inline std::optional<platform::File> WriteAndOpen(const platform::Files& files,
                                                  const std::string& path, const uint8_t* data,
                                                  size_t size, platform::OpenMode mode) {
  std::optional<platform::File> created = WriteInput(files, path, data, size);
  if (!created) return std::nullopt;
  created->Close();
  return files.Open(path, mode);
}

}  // namespace tabulon::fuzz
