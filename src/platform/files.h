#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
  Identity,
  Lock,
  Link,
  Kind,
};

// Returns 0 to let the call run, or an errno value to make it fail with.
using FaultHook = std::function<int(FileCall call, const std::string& path)>;

enum class OpenMode { Read, ReadWrite };

class Files;
class MemoryFiles;
struct MemoryFile;

// What a file is, whatever its name: its device and inode.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Whether the path still names the file a handle holds open.
enum class PathHolds {
  Same,     // the path names the open file
  Other,    // the path names another file, or none: the file was replaced or removed
  Unknown,  // the file could not be looked at
};

struct FileTimes {
  int64_t accessed = 0;  // nanoseconds since the epoch
  int64_t modified = 0;
};

// What a path names, as looked at without opening it: opening a FIFO would wait for a writer.
enum class PathKind {
  Nothing,  // no such name, or a part of the path is no directory
  RegularFile,
  Directory,
  Link,     // only when links are not followed
  Other,    // a FIFO, a device, a socket
  Unknown,  // the look failed for another reason; the errno says which
};

// What an attempt to lock a whole file found.
enum class LockResult {
  Locked,       // this handle holds the write lock over the whole file
  HeldByOther,  // another process (or another handle of this one) holds a lock on some byte
  Unsupported,  // the file system keeps no such locks
  Failed,
};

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

  bool IsOpen() const { return fd_ >= 0 || memory_; }
  const std::string& path() const { return path_; }
  // Opened for reading only.
  bool readOnly() const { return readOnly_; }

  // The device and inode of the open file; nullopt when they cannot be had.
  std::optional<FileIdentity> Identity() const;
  // Whether the path the file was opened by still names it.
  PathHolds StillAtPath() const;

  // Bytes read or written, or -errno on failure. Reads stop short only at the end of the file.
  int64_t ReadAt(int64_t fileOffset, void* buffer, int64_t count);
  int64_t WriteAt(int64_t fileOffset, const void* buffer, int64_t count);
  // The length in bytes, or -errno.
  int64_t Length();
  // Cuts or extends the file to the given length; 0 or the errno.
  int Truncate(int64_t length);
  // Copies the source's bytes from sourceOffset to its end into this file at fileOffset,
  // in the kernel where it can. The bytes copied, or -errno; a failure part way leaves
  // what was copied so far.
  int64_t CopyFrom(File& source, int64_t sourceOffset, int64_t fileOffset);
  // The access and modification times of the open file; nullopt when they cannot be had.
  std::optional<FileTimes> Times() const;
  int SetTimes(const FileTimes& times);  // 0 or the errno
  // The permission bits of the open file; nullopt when they cannot be had.
  std::optional<uint32_t> Mode() const;

  // An open-file-description write lock over the whole file, to its end and past it,
  // taken without waiting. Unlike a classic fcntl lock it is not dropped when another
  // descriptor of the file in this process closes; it goes with UnlockWhole or Close.
  // F_OFD_SETLK sees classic locks too, so HeldByOther covers every fcntl lock of others.
  LockResult LockWhole();
  void UnlockWhole();

  // A file of Files::CreateTemporary not yet placed: it has no name, or a hidden one.
  bool temporary() const { return temporary_; }
  void Close();

 private:
  friend class Files;
  friend class MemoryFiles;
  File(int fd, std::string path, const Files* files, bool readOnly)
      : fd_(fd), path_(std::move(path)), files_(files), readOnly_(readOnly) {}
  File(std::shared_ptr<MemoryFile> memory, std::string path, const Files* files, bool readOnly,
       bool writeOnly)
      : memory_(std::move(memory)),
        path_(std::move(path)),
        files_(files),
        readOnly_(readOnly),
        writeOnly_(writeOnly) {}
  MemoryFiles& Memory() const;

  int fd_ = -1;
  // A file of MemoryFiles instead of a descriptor; it keeps the bytes while the handle
  // holds it, as an open file outlives its name.
  std::shared_ptr<MemoryFile> memory_;
  std::string path_;
  const Files* files_ = nullptr;
  bool readOnly_ = false;
  bool writeOnly_ = false;
  bool temporary_ = false;
  bool unnamed_ = false;  // made with O_TMPFILE: path_ is only the name it would get
  bool locked_ = false;
};

struct DirectoryEntry {
  std::string name;  // without the directory
  int64_t size = 0;
};

// The thin layer over the POSIX file calls. Nothing is locked; other programs may share the files.
class Files {
 public:
  Files() = default;
  // Every call reaches these files held in memory, never the disk: a double of this
  // layer for tests and fuzz targets. They must outlive this and its handles.
  explicit Files(MemoryFiles& memory) : memory_(&memory) {}

  // Open an existing file. On failure the errno is in *error when given.
  std::optional<File> Open(const std::string& path, OpenMode mode, int* error = nullptr) const;
  // Open for reading and writing, or for reading only where writing is refused (a
  // read-only file or file system); the handle says which.
  std::optional<File> OpenForChange(const std::string& path, int* error = nullptr) const;
  // The device and inode of the file the path names; nullopt when there is none.
  std::optional<FileIdentity> IdentityOf(const std::string& path) const;
  // Create or empty a file for reading and writing.
  std::optional<File> Create(const std::string& path, int* error = nullptr) const;
  // Open a file for writing, creating it when there is none; its bytes stay.
  std::optional<File> OpenOrCreate(const std::string& path, int* error = nullptr) const;
  // A new file, made for this call alone, in the directory of path: hidden, named after
  // path's file name with a random ending, with the permission bits given (less the umask),
  // locked while the handle holds it open. The caller renames it into place or removes it.
  std::optional<File> CreateBeside(const std::string& path, uint32_t mode,
                                   int* error = nullptr) const;

  // A new file to become target once it is whole, made in target's directory: without a
  // name (O_TMPFILE) where the file system can, so that no kill leaves it behind; else
  // under a hidden name as CreateBeside makes it, locked while it exists so that
  // RemoveLeftovers knows it is in use. Permission bits as given, less the umask.
  std::optional<File> CreateTemporary(const std::string& target, uint32_t mode,
                                      int* error = nullptr) const;
  // Gives the temporary file target's name. A file of that name is replaced only when
  // replace is set (EEXIST otherwise), and always whole: at no moment does the name stand
  // for a part of either file. The handle then names target. 0 or the errno.
  int PlaceTemporary(File& file, const std::string& target, bool replace) const;
  // Closes a temporary file that was not placed; a named one is removed.
  void DiscardTemporary(File& file) const;
  // Removes the hidden temporaries that killed runs left in the directory: names as
  // CreateBeside makes them, of regular files on which no process holds a lock.
  void RemoveLeftovers(const std::string& directory) const;
  // A second name for the file: `to` names what `from` names. EEXIST when `to` exists.
  int Link(const std::string& from, const std::string& to) const;

  // Regular files (links to them count) in the directory whose names match the
  // pattern ('*' any run, '?' any one character; letters match in either case).
  // Names that begin with "." are hidden. Entries come in directory order.
  // nullopt when the directory cannot be read.
  std::optional<std::vector<DirectoryEntry>> List(const std::string& directory,
                                                  std::string_view pattern) const;

  bool Exists(const std::string& path) const;  // a regular file
  bool IsDirectory(const std::string& path) const;
  // What the path names, following links or not; on Unknown the errno is in *error.
  PathKind KindOf(const std::string& path, bool followLinks, int* error = nullptr) const;
  int Rename(const std::string& from, const std::string& to) const;  // 0 or errno
  // A rename that never replaces a file: EEXIST when `to` names anything, even when it
  // was made a moment ago. Where the file system cannot rename so, the file is linked
  // under the new name and its old name removed. 0 or errno (EXDEV across file systems).
  int RenameNoReplace(const std::string& from, const std::string& to) const;
  int Remove(const std::string& path) const;  // 0 or errno
  std::optional<FileTimes> Times(const std::string& path) const;
  int SetTimes(const std::string& path, const FileTimes& times) const;

  // The hook is called by one thread at a time, also where workers read files at once.
  void SetFaultHook(FaultHook hook);
  // 0, or the errno the hook wants this call to fail with.
  int Fault(FileCall call, const std::string& path) const;

 private:
  friend class File;
  FaultHook faultHook_;
  MemoryFiles* memory_ = nullptr;
};

// The path as an argument for another program: a relative path that starts with "-" gets
// "./" before it, so that no program can take it for an option.
std::string PathAsArgument(const std::string& path);

// '*' and '?' wildcard match; letters match in either case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace tabulon::platform
