#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tabulon::platform {

// One file held in memory: its bytes and what the file system keeps beside them.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  FileTimes times;
  uint32_t mode = 0644;
  uint64_t inode = 0;
  bool locked = false;  // a handle holds the lock over the whole file
};

// Files held in memory: the double of the file layer that tests and fuzz targets hand to
// Files(MemoryFiles&), so that code reads and writes them through the usual calls without
// touching the disk. Paths are names in this store alone: "a//b" and "./a/b" are "a/b",
// "" is the current directory; there are no symbolic links, FIFOs, permissions or files
// without a name, and directories are made by Put and AddDirectory, never renamed or
// removed; a lock is held against the other handles of this store only. The fault hook of the Files
// still runs before every call. Safe to use from several threads.
class MemoryFiles {
 public:
  MemoryFiles() = default;
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // A file with these bytes at the path, its directories made; a file there is replaced.
  void Put(const std::string& path, std::string_view bytes);
  void Put(const std::string& path, const uint8_t* data, size_t size);
  // The bytes of the file at the path; nullopt when there is none.
  std::optional<std::string> Get(const std::string& path) const;
  // A directory and those above it.
  void AddDirectory(const std::string& path);
  // Every file and directory gone; open handles keep the bytes of theirs.
  void Clear();

 private:
  friend class Files;
  friend class File;

  // What Files and File do, for files held here; each call has the errno convention of
  // the file layer.
  std::optional<File> Open(const Files& files, const std::string& path, OpenMode mode, int& error);
  std::optional<File> Create(const Files& files, const std::string& path, bool truncate,
                             int& error);
  std::optional<File> CreateBeside(const Files& files, const std::string& path, uint32_t mode,
                                   int& error);
  std::optional<std::vector<DirectoryEntry>> List(const std::string& directory,
                                                  std::string_view pattern) const;
  PathKind KindOf(const std::string& path) const;
  std::optional<FileIdentity> IdentityOf(const std::string& path) const;
  int Rename(const std::string& from, const std::string& to, bool replace);
  int Remove(const std::string& path);
  int Link(const std::string& from, const std::string& to);
  // Removes the files of the directory whose names leftover accepts and that no handle
  // holds locked.
  void RemoveUnlocked(const std::string& directory, bool (*leftover)(std::string_view));
  std::optional<FileTimes> Times(const std::string& path) const;
  int SetTimes(const std::string& path, const FileTimes& times);

  int64_t ReadAt(const MemoryFile& file, int64_t fileOffset, void* buffer, int64_t count) const;
  int64_t WriteAt(MemoryFile& file, int64_t fileOffset, const void* buffer, int64_t count);
  int64_t Length(const MemoryFile& file) const;
  int Truncate(MemoryFile& file, int64_t length);
  FileTimes Times(const MemoryFile& file) const;
  void SetTimes(MemoryFile& file, const FileTimes& times);
  uint32_t Mode(const MemoryFile& file) const;
  bool Holds(const std::string& path, const MemoryFile& file) const;
  // false when another handle holds the lock
  bool Lock(MemoryFile& file);
  void Unlock(MemoryFile& file);

  // Held with the mutex.
  std::shared_ptr<MemoryFile> Find(const std::string& name) const;
  bool IsDirectoryName(const std::string& name) const;
  // ENOTDIR when a name above is a file, else ENOENT.
  int NotFound(const std::string& name) const;
  std::shared_ptr<MemoryFile> NewFile(const std::string& name);

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<MemoryFile>> files_;  // by name, "a/b"
  std::set<std::string> directories_;                         // made by Put and AddDirectory
  uint64_t nextInode_ = 1;
  uint64_t nextBeside_ = 1;
};

}  // namespace tabulon::platform
