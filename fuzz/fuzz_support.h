#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/memory_files.h"

namespace tabulon::fuzz {

// The files an input is read from, held in memory: the code under test opens them by name
// through the file layer as it opens files on disk, and no input touches the disk.
struct InputFiles {
  platform::MemoryFiles memory;
  platform::Files files{memory};
};

// One set of input files for the whole run of a target, emptied for each input.
inline InputFiles& FreshInputFiles() {
  static InputFiles input;
  input.memory.Clear();
  return input;
}

// The bytes put in a file at the path, which is then opened as the code under test opens
// it; nullopt when that failed.
inline std::optional<platform::File> PutAndOpen(InputFiles& input, const std::string& path,
                                                const uint8_t* data, size_t size,
                                                platform::OpenMode mode) {
  input.memory.Put(path, data, size);
  return input.files.Open(path, mode);
}

}  // namespace tabulon::fuzz
