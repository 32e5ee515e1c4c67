/*
 * Wraps the POSIX file calls in File, which owns one descriptor, and Files, which opens, lists,
 * renames and removes by path. A File made by Files keeps a pointer to it, so the Files object
 * must stay in place as long as the File is used. Many calls first ask Files::Fault, and a nonzero
 * answer is returned as if the system had failed with that errno. Calls that return a count or
 * length give errors as negative errno values, those that return only a status give 0 or a
 * positive errno, and those that return an optional give nothing.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/text.h"

namespace tabulon::platform {

namespace {

// The seconds are widened to 64 bits before the multiplication, so the product is not computed in
// a narrower time_t. 1 s and 500000000 ns give 1500000000.
int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct timespec Timespec(int64_t nanoseconds) {
  struct timespec t {};
  t.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
  t.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  return t;
}

// Large enough that a copy makes few calls, small enough that a fault hook or a full
// disk is met part way through a big file.
constexpr int64_t CopyChunk = 8 << 20;
constexpr size_t CopyBuffer = 1 << 20;

// copy_file_range cannot serve these pairs of files; read and write then do.
bool KernelCopyRefused(int error) {
  // Listing an error here costs little: if the files themselves are at fault, the ReadAt or
  // WriteAt that follows reports it.
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF || error == EPERM;
}

}  // namespace

// A leading '-' would make a command take the path for an option: "-a.dbf" becomes "./-a.dbf",
// which names the same file.
std::string PathAsArgument(const std::string& path) {
  return path.starts_with('-') ? "./" + path : path;
}

// Matches without recursion by remembering only the last '*' and how much of the name it has
// taken. For "*.DBF" and "a.b.dbf" the star first takes "a"; the '.' then matches but 'D' fails on
// 'b', so the star grows to "a.b" and the rest fits, letter case being ignored.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperChar(pattern[p]) == UpperChar(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last star takes one more character and the pattern resumes just behind
      // it. Earlier stars need no second try, as the last one can absorb whatever they would have.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

File::File(File&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      files_(other.files_),
      readOnly_(other.readOnly_) {
  // The descriptor has one owner; without this the moved-from object's destructor would close it
  // under the new one.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  // Assigning a File to itself must not reach Close, which would lose the descriptor it is meant
  // to keep.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    files_ = other.files_;
    readOnly_ = other.readOnly_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  Close();
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Repeats pread until count bytes are in or the file ends, so a short result means the end was
// met: 100 bytes asked at offset 950 of a 1000-byte file return 50. An error after some bytes
// returns the error, not the partial count.
int64_t File::ReadAt(int64_t fileOffset, void* buffer, int64_t count) {
  if (fd_ < 0) return -EBADF;
  if (int e = files_ ? files_->Fault(FileCall::Read, path_) : 0) return -e;
  if (fileOffset < 0 || count < 0) return -EINVAL;
  int64_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t got = ::pread(fd_, bytes + done, static_cast<size_t>(count - done),
                          static_cast<off_t>(fileOffset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// The result can be less than count when pwrite takes nothing more, so callers must compare the
// two as CopyFrom does. After an error, bytes from earlier rounds may already be in the file.
int64_t File::WriteAt(int64_t fileOffset, const void* buffer, int64_t count) {
  if (fd_ < 0) return -EBADF;
  if (int e = files_ ? files_->Fault(FileCall::Write, path_) : 0) return -e;
  if (fileOffset < 0 || count < 0) return -EINVAL;
  int64_t done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t put = ::pwrite(fd_, bytes + done, static_cast<size_t>(count - done),
                           static_cast<off_t>(fileOffset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (put == 0) break;
    done += put;
  }
  return done;
}

int64_t File::Length() {
  if (fd_ < 0) return -EBADF;
  if (int e = files_ ? files_->Fault(FileCall::Length, path_) : 0) return -e;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -errno;
  return static_cast<int64_t>(st.st_size);
}

// A length beyond the present end extends the file with zero bytes instead of cutting it.
int File::Truncate(int64_t length) {
  if (fd_ < 0) return EBADF;
  if (int e = files_ ? files_->Fault(FileCall::Truncate, path_) : 0) return e;
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return errno;
  return 0;
}

// Copies from sourceOffset to the end of the source and returns the bytes copied. It starts with
// copy_file_range and changes over to read and write for good if the kernel refuses the pair on
// the first try. The faults are asked again in each round, so one can strike between chunks.
int64_t File::CopyFrom(File& source, int64_t sourceOffset, int64_t fileOffset) {
  if (fd_ < 0 || source.fd_ < 0) return -EBADF;
  if (sourceOffset < 0 || fileOffset < 0) return -EINVAL;
  int64_t done = 0;
  bool kernel = true;
  std::vector<char> buffer;
  for (;;) {
    if (int e = source.files_ ? source.files_->Fault(FileCall::Read, source.path_) : 0) return -e;
    if (int e = files_ ? files_->Fault(FileCall::Write, path_) : 0) return -e;
    if (kernel) {
      // Both offsets are passed by pointer, so the descriptors' own file positions neither matter
      // nor move.
      loff_t in = sourceOffset + done;
      loff_t out = fileOffset + done;
      ssize_t n = ::copy_file_range(source.fd_, &in, fd_, &out, static_cast<size_t>(CopyChunk), 0);
      if (n > 0) {
        done += n;
        continue;
      }
      if (n == 0) return done;
      if (errno == EINTR) continue;
      // only before the first byte: later the same call has worked for these files
      if (done != 0 || !KernelCopyRefused(errno)) return -errno;
      kernel = false;
      buffer.resize(CopyBuffer);
    }
    const int64_t got =
        source.ReadAt(sourceOffset + done, buffer.data(), static_cast<int64_t>(buffer.size()));
    if (got < 0) return got;
    if (got == 0) return done;
    const int64_t put = WriteAt(fileOffset + done, buffer.data(), got);
    if (put < 0) return put;
    // A short write carries no errno of its own; returning the count instead would look like a
    // copy that reached the source's end.
    if (put < got) return -ENOSPC;
    done += got;
  }
}

std::optional<FileTimes> File::Times() const {
  if (fd_ < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return FileTimes{Nanoseconds(st.st_atim), Nanoseconds(st.st_mtim)};
}

int File::SetTimes(const FileTimes& times) {
  if (fd_ < 0) return EBADF;
  if (int e = files_ ? files_->Fault(FileCall::SetTimes, path_) : 0) return e;
  const struct timespec ts[2] = {Timespec(times.accessed), Timespec(times.modified)};
  return ::futimens(fd_, ts) == 0 ? 0 : errno;
}

std::optional<uint32_t> File::Mode() const {
  if (fd_ < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  // The mask drops the file type and keeps the permission, set-id and sticky bits, the same bits
  // CreateBeside accepts as its mode.
  return static_cast<uint32_t>(st.st_mode & 07777);
}

std::optional<FileIdentity> File::Identity() const {
  if (fd_ < 0) return std::nullopt;
  if (files_ && files_->Fault(FileCall::Identity, path_) != 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  // An inode number is unique only within its device, so both are needed to tell files apart.
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Tells whether the path still leads to the open file. After another file is renamed over the
// path, the descriptor keeps the old inode and the answer is Other. A missing name is also Other,
// while any other stat failure proves nothing and gives Unknown.
PathHolds File::StillAtPath() const {
  const std::optional<FileIdentity> open = Identity();
  if (!open) return PathHolds::Unknown;
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0)
    return errno == ENOENT ? PathHolds::Other : PathHolds::Unknown;
  const FileIdentity named{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return named == *open ? PathHolds::Same : PathHolds::Other;
}

std::optional<FileIdentity> Files::IdentityOf(const std::string& path) const {
  if (Fault(FileCall::Identity, path) != 0) return std::nullopt;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<File> Files::OpenForChange(const std::string& path, int* error) const {
  int e = 0;
  if (std::optional<File> file = Open(path, OpenMode::ReadWrite, &e)) return file;
  // writing refused, reading perhaps not
  if (e == EACCES || e == EROFS || e == EPERM) {
    // This attempt passes no error pointer, so if reading fails too the caller still gets the
    // reason why writing was refused. On success the File is marked read-only.
    if (std::optional<File> file = Open(path, OpenMode::Read)) return file;
  }
  if (error) *error = e;
  return std::nullopt;
}

int Files::Fault(FileCall call, const std::string& path) const {
  return faultHook_ ? faultHook_(call, path) : 0;
}

std::optional<File> Files::Open(const std::string& path, OpenMode mode, int* error) const {
  int e = Fault(FileCall::Open, path);
  if (e == 0) {
    // O_NONBLOCK: a FIFO named like a table or a memo file must not hold the program until
    // some writer comes; only regular files are tables, memo and index files
    int fd = ::open(path.c_str(),
                    (mode == OpenMode::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      struct stat st;
      if (::fstat(fd, &st) != 0) {
        // errno is saved before close, which may overwrite it.
        e = errno;
        ::close(fd);
      } else if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        // A directory can be opened for reading without an error, so this check is what turns it
        // away in that mode.
        e = EISDIR;
      } else if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        e = ENXIO;
      } else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return File(fd, path, this, mode == OpenMode::Read);
      }
    } else {
      e = errno;
    }
  }
  if (error) *error = e;
  return std::nullopt;
}

std::optional<File> Files::Create(const std::string& path, int* error) const {
  int e = Fault(FileCall::Create, path);
  if (e == 0) {
    // An existing file is emptied at once by O_TRUNC, and the process's umask narrows the 0666 of
    // a new one.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) return File(fd, path, this, false);
    e = errno;
  }
  if (error) *error = e;
  return std::nullopt;
}

std::optional<File> Files::OpenOrCreate(const std::string& path, int* error) const {
  int e = Fault(FileCall::Create, path);
  if (e == 0) {
    // There is no O_TRUNC, so existing content stays, and the descriptor is for writing only:
    // ReadAt on it fails.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
      struct stat st;
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return File(fd, path, this, false);
      // a device or a pipe would take the bytes without keeping them where asked
      ::close(fd);
      e = EINVAL;
    } else {
      e = errno;
    }
  }
  if (error) *error = e;
  return std::nullopt;
}

// Creates a new, uniquely named file in path's own directory, where a later rename to path stays
// within one directory. "data/A.DBF" gives "data/.A.DBF." followed by 12 hex digits; the leading
// dot keeps it out of List.
std::optional<File> Files::CreateBeside(const std::string& path, uint32_t mode, int* error) const {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  int e = Fault(FileCall::Create, path);
  // a name of its own from the clock and the process; a clash only means another try
  static uint64_t counter = 0;
  for (int attempt = 0; e == 0 && attempt < 100; ++attempt) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The counter makes two calls in the same clock tick differ. Shifting the mix right by 16
    // leaves 48 bits, exactly 12 hex digits.
    const uint64_t mix = static_cast<uint64_t>(Nanoseconds(now)) * 6364136223846793005ULL +
                         static_cast<uint64_t>(::getpid()) * 1442695040888963407ULL + ++counter;
    char ending[24];
    std::snprintf(ending, sizeof ending, ".%012llx", static_cast<unsigned long long>(mix >> 16));
    const std::string candidate = directory + "." + name + ending;
    int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(mode & 07777));
    if (fd >= 0) return File(fd, candidate, this, false);
    // A clash leaves e at 0 and the loop goes on; any other error ends it. O_EXCL ensures that a
    // file already there is never opened.
    if (errno != EEXIST) e = errno;
  }
  // Only a hundred clashes in a row arrive here with e still 0.
  if (e == 0) e = EEXIST;
  if (error) *error = e;
  return std::nullopt;
}

// Gives the regular files that match, in the order readdir yields them, unsorted. An empty
// directory name means the current one, and a directory that cannot be opened gives nothing rather
// than an empty list.
std::optional<std::vector<DirectoryEntry>> Files::List(const std::string& directory,
                                                       std::string_view pattern) const {
  std::string dir = directory.empty() ? std::string(".") : directory;
  if (Fault(FileCall::List, dir) != 0) return std::nullopt;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  std::string prefix = dir;
  if (prefix.back() != '/') prefix += '/';
  while (struct dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (!WildcardMatch(pattern, name)) continue;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is listed with its target's size; a
    // file removed since readdir is passed over.
    if (::stat((prefix + std::string(name)).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    entries.push_back({std::string(name), static_cast<int64_t>(st.st_size)});
  }
  ::closedir(d);
  return entries;
}

// Only regular files count: a directory of that name, or a fault from the hook, answers false.
bool Files::Exists(const std::string& path) const {
  if (path.empty() || Fault(FileCall::Exists, path) != 0) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Files::IsDirectory(const std::string& path) const {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An existing file at the new name is replaced in one step, unlike in RenameNoReplace.
int Files::Rename(const std::string& from, const std::string& to) const {
  if (int e = Fault(FileCall::Rename, from)) return e;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int Files::RenameNoReplace(const std::string& from, const std::string& to) const {
  if (int e = Fault(FileCall::Rename, from)) return e;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only errors that can mean the flag is not supported go on to the second way; EEXIST, for a
  // name already taken, returns here.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // link, like the rename above, refuses a name that exists
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  // Both names lead to the file at this point. If the old one cannot be removed, the new one is
  // taken back, so a failed call aims to leave just the old name.
  if (::unlink(from.c_str()) != 0) {
    const int e = errno;
    ::unlink(to.c_str());
    return e;
  }
  return 0;
}

int Files::Remove(const std::string& path) const {
  if (int e = Fault(FileCall::Remove, path)) return e;
  // Descriptors already open on the file keep working after its name is gone.
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::optional<FileTimes> Files::Times(const std::string& path) const {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileTimes{Nanoseconds(st.st_atim), Nanoseconds(st.st_mtim)};
}

int Files::SetTimes(const std::string& path, const FileTimes& times) const {
  if (int e = Fault(FileCall::SetTimes, path)) return e;
  // utimensat expects the access time first and the modification time second; 1500000000 splits
  // into 1 s and 500000000 ns.
  struct timespec ts[2];
  ts[0].tv_sec = times.accessed / 1000000000;
  ts[0].tv_nsec = times.accessed % 1000000000;
  ts[1].tv_sec = times.modified / 1000000000;
  ts[1].tv_nsec = times.modified % 1000000000;
  return ::utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0 ? 0 : errno;
}

}  // namespace tabulon::platform
