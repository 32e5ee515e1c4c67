#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon::platform {

// Every call of the file layer, so that a test can make any one of them fail.
enum class FileCall {
  Open,
  Create,
  Read,
  Write,
  Length,
  Truncate,
  List,
  Rename,
  Remove,
  Exists,
  SetTimes,
};

// Returns 0 to let the call run, or an errno value to make it fail with.
using FaultHook = std::function<int(FileCall call, const std::string& path)>;

enum class OpenMode { Read, ReadWrite };

class Files;

// The error convention of the file layer: calls that move bytes or measure the file give
// the count (or length) and -errno on failure; every other call gives 0 or the errno.

// An open file. Moves, never copies; closes itself.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // Bytes read or written, or -errno on failure. Reads stop short only at the end of the file.
  int64_t ReadAt(int64_t fileOffset, void* buffer, int64_t count);
  int64_t WriteAt(int64_t fileOffset, const void* buffer, int64_t count);
  // The length in bytes, or -errno.
  int64_t Length();
  // Cuts or extends the file to the given length; 0 or the errno.
  int Truncate(int64_t length);
  void Close();

 private:
  friend class Files;
  File(int fd, std::string path, const Files* files)
      : fd_(fd), path_(std::move(path)), files_(files) {}
  int fd_ = -1;
  std::string path_;
  const Files* files_ = nullptr;
};

struct DirectoryEntry {
  std::string name;  // without the directory
  int64_t size = 0;
};

struct FileTimes {
  int64_t accessed = 0;  // nanoseconds since the epoch
  int64_t modified = 0;
};

// The thin layer over the POSIX file calls. Nothing is locked; other programs may share the files.
class Files {
 public:
  // Open an existing file. On failure the errno is in *error when given.
  std::optional<File> Open(const std::string& path, OpenMode mode, int* error = nullptr) const;
  // Create or empty a file for reading and writing.
  std::optional<File> Create(const std::string& path, int* error = nullptr) const;

  // Regular files (links to them count) in the directory whose names match the
  // pattern ('*' any run, '?' any one character; letters match in either case).
  // Names that begin with "." are hidden. Entries come in directory order.
  // nullopt when the directory cannot be read.
  std::optional<std::vector<DirectoryEntry>> List(const std::string& directory,
                                                  std::string_view pattern) const;

  bool Exists(const std::string& path) const;  // a regular file
  bool IsDirectory(const std::string& path) const;
  int Rename(const std::string& from, const std::string& to) const;  // 0 or errno
  int Remove(const std::string& path) const;                         // 0 or errno
  std::optional<FileTimes> Times(const std::string& path) const;
  int SetTimes(const std::string& path, const FileTimes& times) const;

  void SetFaultHook(FaultHook hook) { faultHook_ = std::move(hook); }
  // 0, or the errno the hook wants this call to fail with.
  int Fault(FileCall call, const std::string& path) const;

 private:
  FaultHook faultHook_;
};

// '*' and '?' wildcard match; letters match in either case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace tabulon::platform
