/*
 * Gives the program its file operations in two forms: system calls on descriptors, or the same
 * requests answered by a store in memory when memory_ is set. Where a call asks Fault, a nonzero
 * errno from the hook ends it as if the system had refused. An open File reaches the hook and the
 * store through a pointer to the Files that opened it, so that Files must stay in place as long as
 * the File is used. New contents go from CreateTemporary through writes to PlaceTemporary or
 * DiscardTemporary, and whole file locks tell RemoveLeftovers which hidden files are still in use.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/memory_files.h"
#include "platform/text.h"

namespace tabulon::platform {

namespace {

int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Expects a time not before 1970: 1500000000 gives 1 second and 500000000 nanoseconds.
struct timespec Timespec(int64_t nanoseconds) {
  struct timespec t {};
  t.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
  t.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  return t;
}

// Large enough that a copy makes few calls, small enough that a fault hook or a full
// disk is met part way through a big file.
constexpr int64_t CopyChunk = 8 << 20;
// 1 MiB, for the read and write path only; while the kernel copies, no buffer is allocated.
constexpr size_t CopyBuffer = 1 << 20;

// copy_file_range cannot serve these pairs of files; read and write then do.
bool KernelCopyRefused(int error) {
  // EXDEV means two file systems, ENOSYS a kernel without the call. Errors not listed here, such
  // as ENOSPC or EIO, are real failures that reading and writing would meet too.
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF || error == EPERM;
}

}  // namespace

// A command would take "-x.dbf" for an option; "./-x.dbf" names the same file.
std::string PathAsArgument(const std::string& path) {
  return path.starts_with('-') ? "./" + path : path;
}

// Matches the whole name, letters of either case alike, in one pass that remembers only the last
// star. "*ab" on "aab": the star takes nothing, 'a' matches, 'b' fails on the second 'a'; the star
// then takes the first 'a' and "ab" matches the rest.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star stands for nothing at first; starP and starN keep where to resume if that proves
      // too short.
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperChar(pattern[p]) == UpperChar(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // Let the last star take one more character and try the pattern after it again. Earlier
      // stars need no second try, as the last one can take in whatever they would have.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over means the name was too short: "a?" fails on "a", while "a*" passes because
  // trailing stars may stand for nothing.
  return p == pattern.size();
}

File::File(File&& other) noexcept
    : fd_(other.fd_),
      memory_(std::move(other.memory_)),
      path_(std::move(other.path_)),
      files_(other.files_),
      readOnly_(other.readOnly_),
      writeOnly_(other.writeOnly_),
      temporary_(other.temporary_),
      unnamed_(other.unnamed_),
      locked_(other.locked_) {
  // other must forget the descriptor and the lock, or its destructor would close and release what
  // this object now holds.
  other.fd_ = -1;
  other.locked_ = false;
}

File& File::operator=(File&& other) noexcept {
  // Assigning a file to itself must not reach Close, which would end the very file to be kept.
  // Otherwise the file held so far is closed, and its lock released, before the new one is taken
  // over.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    memory_ = std::move(other.memory_);
    path_ = std::move(other.path_);
    files_ = other.files_;
    readOnly_ = other.readOnly_;
    writeOnly_ = other.writeOnly_;
    temporary_ = other.temporary_;
    unnamed_ = other.unnamed_;
    locked_ = other.locked_;
    other.fd_ = -1;
    other.locked_ = false;
  }
  return *this;
}

File::~File() {
  Close();
}

// Can be called again without effect: the first call leaves fd_ at -1, memory_ empty and locked_
// false.
void File::Close() {
  // the lock belongs to the open file description and goes with its last descriptor
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // No descriptor carries the lock of a file in memory, so it is given back by hand, while memory_
  // still names the file.
  if (memory_ && locked_) Memory().Unlock(*memory_);
  memory_.reset();
  locked_ = false;
}

// Call only while memory_ is set: files_ and its store are used without a check.
MemoryFiles& File::Memory() const {
  return *files_->memory_;
}

namespace {

// The zeroed structure also gives l_pid the 0 that the F_OFD calls demand.
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end and past it, however the file grows
  return lock;
}

// A write lock over the whole file on the open file description of fd.
LockResult LockDescription(int fd) {
  // F_OFD_SETLK does not wait. As the lock belongs to the open file description, a second open of
  // the same file conflicts even within this process. A write lock needs a descriptor open for
  // writing; one open for reading gets EBADF and ends as Failed.
  struct flock lock = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return LockResult::Locked;
  if (errno == EAGAIN || errno == EACCES) return LockResult::HeldByOther;
  // These say that the file system or kernel offers no such lock, which a caller may treat
  // differently from a lock that someone holds.
  if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS)
    return LockResult::Unsupported;
  return LockResult::Failed;
}

}  // namespace

LockResult File::LockWhole() {
  if (!IsOpen()) return LockResult::Failed;
  if (files_ && files_->Fault(FileCall::Lock, path_) != 0) return LockResult::Failed;
  if (memory_) {
    // Locking twice through the same File succeeds, as it does for a descriptor; the store is
    // asked only the first time.
    if (!locked_ && !Memory().Lock(*memory_)) return LockResult::HeldByOther;
    locked_ = true;
    return LockResult::Locked;
  }
  const LockResult result = LockDescription(fd_);
  locked_ = result == LockResult::Locked;
  return result;
}

void File::UnlockWhole() {
  // A lock this File does not hold is left alone, so the call may follow a failed LockWhole.
  if (!IsOpen() || !locked_) return;
  if (memory_) {
    Memory().Unlock(*memory_);
    locked_ = false;
    return;
  }
  struct flock lock = WholeFile(F_UNLCK);
  ::fcntl(fd_, F_OFD_SETLK, &lock);
  locked_ = false;
}

// Returns the number of bytes read or minus an errno. With a descriptor, fewer bytes than asked
// mean the end of the file: 100 bytes at offset 950 of a 1000 byte file give 50. The file position
// is neither used nor moved.
int64_t File::ReadAt(int64_t fileOffset, void* buffer, int64_t count) {
  if (!IsOpen()) return -EBADF;
  if (int e = files_ ? files_->Fault(FileCall::Read, path_) : 0) return -e;
  if (fileOffset < 0 || count < 0) return -EINVAL;
  // A file in memory has no access mode of its own to check, so the EBADF that pread would give is
  // made here.
  if (memory_) return writeOnly_ ? -EBADF : Memory().ReadAt(*memory_, fileOffset, buffer, count);
  int64_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t got = ::pread(fd_, bytes + done, static_cast<size_t>(count - done),
                          static_cast<off_t>(fileOffset + done));
    if (got < 0) {
      // A signal came before any byte was read; the same range is asked for again.
      if (errno == EINTR) continue;
      return -errno;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// The counterpart of ReadAt. When an error comes part way, only the error is returned, though the
// bytes written before it are already in the file.
int64_t File::WriteAt(int64_t fileOffset, const void* buffer, int64_t count) {
  if (!IsOpen()) return -EBADF;
  if (int e = files_ ? files_->Fault(FileCall::Write, path_) : 0) return -e;
  if (fileOffset < 0 || count < 0) return -EINVAL;
  if (memory_) return readOnly_ ? -EBADF : Memory().WriteAt(*memory_, fileOffset, buffer, count);
  int64_t done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t put = ::pwrite(fd_, bytes + done, static_cast<size_t>(count - done),
                           static_cast<off_t>(fileOffset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    // Stop rather than loop for ever on a call that takes nothing; the caller sees a count smaller
    // than it asked for.
    if (put == 0) break;
    done += put;
  }
  return done;
}

// The length or minus an errno, so a caller must test for a negative value before using it as a
// size.
int64_t File::Length() {
  if (!IsOpen()) return -EBADF;
  if (int e = files_ ? files_->Fault(FileCall::Length, path_) : 0) return -e;
  if (memory_) return Memory().Length(*memory_);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -errno;
  return static_cast<int64_t>(st.st_size);
}

// Returns 0 or a positive errno, unlike the calls that return a count. ftruncate also lengthens a
// file, the added part reading as zeros.
int File::Truncate(int64_t length) {
  if (!IsOpen()) return EBADF;
  if (int e = files_ ? files_->Fault(FileCall::Truncate, path_) : 0) return e;
  // ftruncate refuses a descriptor open for reading only with EINVAL
  if (memory_) return readOnly_ ? EINVAL : Memory().Truncate(*memory_, length);
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return errno;
  return 0;
}

// Copies from sourceOffset to the end of source and returns the bytes copied or minus an errno.
// The kernel does the copying where it can; otherwise the bytes pass through a buffer by ReadAt
// and WriteAt.
int64_t File::CopyFrom(File& source, int64_t sourceOffset, int64_t fileOffset) {
  if (!IsOpen() || !source.IsOpen()) return -EBADF;
  if (sourceOffset < 0 || fileOffset < 0) return -EINVAL;
  int64_t done = 0;
  // files held in memory have no descriptor for the kernel to copy between
  bool kernel = !memory_ && !source.memory_;
  std::vector<char> buffer(kernel ? 0 : CopyBuffer);
  for (;;) {
    // Asked anew each round, so a fault can strike between chunks. If the kernel copies whole
    // chunks, 20 MiB ask at 0, 8, 16 and 20 MiB, the last round only finding the end.
    if (int e = source.files_ ? source.files_->Fault(FileCall::Read, source.path_) : 0) return -e;
    if (int e = files_ ? files_->Fault(FileCall::Write, path_) : 0) return -e;
    if (kernel) {
      // Passing offsets leaves both file positions alone. The call advances these two variables,
      // so they are worked out from done each round.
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
      // From here the same round goes on with the buffer, and later rounds do not try the kernel
      // again.
      kernel = false;
      buffer.resize(CopyBuffer);
    }
    const int64_t got =
        source.ReadAt(sourceOffset + done, buffer.data(), static_cast<int64_t>(buffer.size()));
    if (got < 0) return got;
    if (got == 0) return done;
    const int64_t put = WriteAt(fileOffset + done, buffer.data(), got);
    if (put < 0) return put;
    // A short write brings no errno of its own; it is reported as a full disk so that a partial
    // copy does not pass for a whole one.
    if (put < got) return -ENOSPC;
    done += got;
  }
}

std::optional<FileTimes> File::Times() const {
  if (!IsOpen()) return std::nullopt;
  if (memory_) return Memory().Times(*memory_);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return FileTimes{Nanoseconds(st.st_atim), Nanoseconds(st.st_mtim)};
}

int File::SetTimes(const FileTimes& times) {
  if (!IsOpen()) return EBADF;
  if (int e = files_ ? files_->Fault(FileCall::SetTimes, path_) : 0) return e;
  if (memory_) {
    Memory().SetTimes(*memory_, times);
    return 0;
  }
  // futimens takes the access time first and the modification time second.
  const struct timespec ts[2] = {Timespec(times.accessed), Timespec(times.modified)};
  return ::futimens(fd_, ts) == 0 ? 0 : errno;
}

std::optional<uint32_t> File::Mode() const {
  if (!IsOpen()) return std::nullopt;
  if (memory_) return Memory().Mode(*memory_);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  // The mask drops the file type: 0100644 becomes 0644, a value that CreateBeside and
  // CreateTemporary take as their mode.
  return static_cast<uint32_t>(st.st_mode & 07777);
}

std::optional<FileIdentity> File::Identity() const {
  if (!IsOpen()) return std::nullopt;
  if (files_ && files_->Fault(FileCall::Identity, path_) != 0) return std::nullopt;
  // The store counts as one device, 0, so within it the inode number alone tells files apart.
  if (memory_) return FileIdentity{0, memory_->inode};
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Tells whether path_ still leads to the file that is open, or whether it was removed or replaced
// meanwhile. A failed lookup gives Unknown, so that an error is not taken for a replaced file.
PathHolds File::StillAtPath() const {
  const std::optional<FileIdentity> open = Identity();
  if (!open) return PathHolds::Unknown;
  if (memory_) return Memory().Holds(path_, *memory_) ? PathHolds::Same : PathHolds::Other;
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0)
    return errno == ENOENT ? PathHolds::Other : PathHolds::Unknown;
  const FileIdentity named{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  // A rename over the path leaves the open descriptor on the old inode, and the numbers then
  // differ.
  return named == *open ? PathHolds::Same : PathHolds::Other;
}

// Follows symbolic links, so the answer can be compared with the Identity of a file opened by the
// same path.
std::optional<FileIdentity> Files::IdentityOf(const std::string& path) const {
  if (Fault(FileCall::Identity, path) != 0) return std::nullopt;
  if (memory_) return memory_->IdentityOf(path);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Tries for reading and writing first and settles for reading alone when writing is refused.
// Writes to a File opened that second way come back as EBADF.
std::optional<File> Files::OpenForChange(const std::string& path, int* error) const {
  int e = 0;
  if (std::optional<File> file = Open(path, OpenMode::ReadWrite, &e)) return file;
  // writing refused, reading perhaps not
  if (e == EACCES || e == EROFS || e == EPERM) {
    if (std::optional<File> file = Open(path, OpenMode::Read)) return file;
  }
  // The error of the first attempt is the one reported, even when the attempt to read failed as
  // well.
  if (error) *error = e;
  return std::nullopt;
}

void Files::SetFaultHook(FaultHook hook) {
  if (!hook) {
    faultHook_ = {};
    return;
  }
  // The hook runs under one mutex, so threads may do file work at once without the hook guarding
  // its own state. It must not itself make a call that asks the hook, as the mutex is not
  // recursive. A shared pointer holds the mutex because a lambda owning it directly could not be
  // copied.
  auto one = std::make_shared<std::mutex>();
  faultHook_ = [one, hook = std::move(hook)](FileCall call, const std::string& path) {
    std::lock_guard<std::mutex> held(*one);
    return hook(call, path);
  };
}

// 0 lets the call go on; another value is the errno it is to fail with.
int Files::Fault(FileCall call, const std::string& path) const {
  return faultHook_ ? faultHook_(call, path) : 0;
}

std::optional<File> Files::Open(const std::string& path, OpenMode mode, int* error) const {
  int e = Fault(FileCall::Open, path);
  if (e == 0 && memory_) {
    if (std::optional<File> file = memory_->Open(*this, path, mode, e)) return file;
  } else if (e == 0) {
    // O_NONBLOCK: a FIFO named like a table or a memo file must not hold the program until
    // some writer comes; only regular files are tables, memo and index files
    int fd =
        ::open(path.c_str(), (mode == OpenMode::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      struct stat st;
      // The kind is asked of the descriptor, not the path, so the file examined is the one that
      // was opened.
      if (::fstat(fd, &st) != 0) {
        e = errno;
        ::close(fd);
      } else if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        // Opening a directory for reading succeeds, so the error that opening it for writing would
        // give is supplied here.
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
  // Only failures get here; on success *error is left as it was.
  if (error) *error = e;
  return std::nullopt;
}

std::optional<File> Files::Create(const std::string& path, int* error) const {
  int e = Fault(FileCall::Create, path);
  if (e == 0 && memory_) {
    if (std::optional<File> file = memory_->Create(*this, path, true, e)) return file;
  } else if (e == 0) {
    // An existing file is emptied at once, before anything is written. The umask is taken off
    // 0666.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) return File(fd, path, this, false);
    e = errno;
  }
  if (error) *error = e;
  return std::nullopt;
}

std::optional<File> Files::OpenOrCreate(const std::string& path, int* error) const {
  int e = Fault(FileCall::Create, path);
  if (e == 0 && memory_) {
    if (std::optional<File> file = memory_->Create(*this, path, false, e)) return file;
  } else if (e == 0) {
    // Without O_TRUNC an existing file keeps its contents. The descriptor is for writing only, so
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

namespace {

// Keeps the slash so that a name can be put straight after it: "a/b.dbf" gives "a/", "/b" gives
// "/", and "b.dbf" gives an empty string.
std::string DirectoryPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// ".NAME." and 12 hexadecimal digits, in the directory of path: a name of its own from
// the clock and the process; a clash only means another try.
std::string HiddenName(const std::string& path) {
  static uint64_t counter = 0;
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t mix = static_cast<uint64_t>(Nanoseconds(now)) * 6364136223846793005ULL +
                       static_cast<uint64_t>(::getpid()) * 1442695040888963407ULL + ++counter;
  char ending[24];
  // Dropping 16 of the 64 bits leaves 48, which are 12 hexadecimal digits, padded with zeros.
  // IsHiddenName counts on this exact form, so the two must change together.
  std::snprintf(ending, sizeof ending, ".%012llx", static_cast<unsigned long long>(mix >> 16));
  return DirectoryPart(path) + "." + name + ending;
}

constexpr size_t HiddenEnding = 13;  // "." and 12 hexadecimal digits

// A name HiddenName may have made.
bool IsHiddenName(std::string_view name) {
  // The shortest name has 15 characters: a dot, one character of the name and the ending of 13, as
  // in ".a.0123456789ab".
  if (name.size() < 2 + HiddenEnding || name[0] != '.') return false;
  const std::string_view ending = name.substr(name.size() - HiddenEnding);
  if (ending[0] != '.') return false;
  // Capital letters do not count as digits, since HiddenName writes small ones.
  for (char c : ending.substr(1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The unnamed file's name in /proc, for linkat to give it one without privileges.
std::string DescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

int LinkDescriptor(int fd, const std::string& to) {
  // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW the call would try to link that
  // entry instead of the file behind it.
  if (::linkat(AT_FDCWD, DescriptorPath(fd).c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return 0;
  const int viaProc = errno;
  if (viaProc == EEXIST) return EEXIST;
  // without /proc: allowed to processes that may read any file
  if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
  // The second way often fails merely for lack of privilege, so the first error is the one worth
  // reporting, unless the name turned out to be taken.
  return errno == EEXIST ? EEXIST : viaProc;
}

}  // namespace

std::optional<File> Files::CreateBeside(const std::string& path, uint32_t mode, int* error) const {
  // locked from the start, while it is open: RemoveLeftovers takes an unlocked one for
  // the leftover of a killed run
  int e = Fault(FileCall::Create, path);
  if (e == 0 && memory_) {
    if (std::optional<File> file = memory_->CreateBeside(*this, path, mode, e)) {
      file->locked_ = memory_->Lock(*file->memory_);
      return file;
    }
  }
  for (int attempt = 0; e == 0 && attempt < 100; ++attempt) {
    const std::string candidate = HiddenName(path);
    // O_EXCL makes the open fail on a name that exists, so no other file is ever opened or
    // overwritten here.
    int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(mode & 07777));
    if (fd >= 0) {
      File file(fd, candidate, this, false);
      // Where locks are not supported the file is still returned, with locked_ false.
      file.locked_ = LockDescription(fd) == LockResult::Locked;
      return file;
    }
    // Only a name clash leads to another try; any other error ends the loop through its e == 0
    // condition.
    if (errno != EEXIST) e = errno;
  }
  // Still 0 here after 100 clashes in a row, which must not be reported as success.
  if (e == 0) e = EEXIST;
  if (error) *error = e;
  return std::nullopt;
}

// Makes the file that PlaceTemporary later puts at target. An unnamed file is preferred, because
// it vanishes with its last descriptor and a killed run leaves nothing behind. Both kinds lie in
// the target's directory, since neither a link nor a rename can cross file systems.
std::optional<File> Files::CreateTemporary(const std::string& target, uint32_t mode,
                                           int* error) const {
  if (int e = Fault(FileCall::Create, target)) {
    if (error) *error = e;
    return std::nullopt;
  }
  const std::string directory = DirectoryPart(target);
  // files held in memory have no unnamed kind: a hidden name, as where O_TMPFILE fails
  const bool procThere = !memory_ && ::access("/proc/self/fd", X_OK) == 0;
  const int fd = procThere
                     ? ::open(directory.empty() ? "." : directory.c_str(),
                              O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode & 07777))
                     : -1;
  if (fd >= 0) {
    // the name it gets only if it must replace a file, for the moment before the rename
    File file(fd, HiddenName(target), this, false);
    file.temporary_ = true;
    file.unnamed_ = true;
    file.locked_ = LockDescription(fd) == LockResult::Locked;
    return file;
  }
  // CreateBeside asks the hook again with the same call and path, so a hook that counts calls sees
  // two.
  std::optional<File> file = CreateBeside(target, mode, error);
  if (!file) return std::nullopt;
  file->temporary_ = true;
  return file;
}

// Puts the finished file at target and returns 0 or an errno. After a failure the file is still
// temporary, and DiscardTemporary can take it away.
int Files::PlaceTemporary(File& file, const std::string& target, bool replace) const {
  if (!file.temporary_ || !file.IsOpen()) return EINVAL;
  if (file.unnamed_) {
    if (int e = Fault(FileCall::Link, file.path_)) return e;
    if (!replace) {
      // linkat never replaces: EEXIST when the name was taken meanwhile
      if (int e = LinkDescriptor(file.fd_, target)) return e;
    } else {
      // A link cannot replace a name, so the file first gets its hidden one and is then renamed
      // over target in one step; whoever opens target finds either the old file or the new.
      if (int e = LinkDescriptor(file.fd_, file.path_)) return e;
      file.unnamed_ = false;
      if (int e = Rename(file.path_, target)) {
        ::unlink(file.path_.c_str());
        // The hidden name is gone again, so DiscardTemporary must not try to remove it.
        file.unnamed_ = true;
        return e;
      }
    }
  } else if (int e = replace ? Rename(file.path_, target) : RenameNoReplace(file.path_, target)) {
    return e;
  }
  // Now an ordinary file, still open and with its lock kept; DiscardTemporary would from here on
  // only close it.
  file.path_ = target;
  file.temporary_ = false;
  file.unnamed_ = false;
  return 0;
}

// An unnamed file needs no removal, as closing it ends it. A named one is removed before Close,
// while its lock still keeps RemoveLeftovers of other runs away.
void Files::DiscardTemporary(File& file) const {
  if (file.temporary_ && !file.unnamed_ && file.IsOpen()) {
    if (memory_)
      memory_->Remove(file.path_);
    else
      ::unlink(file.path_.c_str());
  }
  file.temporary_ = false;
  file.Close();
}

// Removes the hidden files that killed runs left in the directory. It reports nothing: a file that
// cannot be opened, locked or removed simply stays.
void Files::RemoveLeftovers(const std::string& directory) const {
  const std::string dir = directory.empty() ? std::string(".") : directory;
  if (memory_) {
    memory_->RemoveUnlocked(dir, IsHiddenName);
    return;
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::string prefix = dir.back() == '/' ? dir : dir + "/";
  // The names are gathered first, so that the directory does not change while it is being read.
  std::vector<std::string> names;
  while (struct dirent* entry = ::readdir(d)) {
    if (IsHiddenName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    // O_RDWR because a write lock needs it, O_NOFOLLOW so that a link is not followed to a file
    // elsewhere, O_NONBLOCK so that a FIFO does not hold the program.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat open {};
    // Looked up after the lock is won: between the open and the lock another run may have renamed
    // its file into place and the name may have gone to a new one. Only a name that still leads to
    // the locked inode is removed.
    struct stat named {};
    // a file some run still writes holds its lock; a killed run's lock went with it
    if (::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) &&
        LockDescription(fd) == LockResult::Locked && ::lstat(path.c_str(), &named) == 0 &&
        named.st_dev == open.st_dev && named.st_ino == open.st_ino &&
        Fault(FileCall::Remove, path) == 0)
      ::unlink(path.c_str());
    ::close(fd);
  }
}

// Fails with EEXIST when to is taken. The hook gets from as its path, as it does for the renames.
int Files::Link(const std::string& from, const std::string& to) const {
  if (int e = Fault(FileCall::Link, from)) return e;
  if (memory_) return memory_->Link(from, to);
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Lists regular files in the order the directory gives them, unsorted. Nothing means the directory
// could not be read; an empty list means that no file matched.
std::optional<std::vector<DirectoryEntry>> Files::List(const std::string& directory,
                                                       std::string_view pattern) const {
  std::string dir = directory.empty() ? std::string(".") : directory;
  if (Fault(FileCall::List, dir) != 0) return std::nullopt;
  if (memory_) return memory_->List(dir, pattern);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  std::string prefix = dir;
  if (prefix.back() != '/') prefix += '/';
  while (struct dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    // Names with a leading dot are passed over, and with them "." and ".." and the hidden
    // temporary files.
    if (name.empty() || name[0] == '.') continue;
    if (!WildcardMatch(pattern, name)) continue;
    struct stat st;
    // stat follows links, so a link to a regular file is listed with the size of that file. A file
    // removed since readdir fails here and is left out.
    if (::stat((prefix + std::string(name)).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    entries.push_back({std::string(name), static_cast<int64_t>(st.st_size)});
  }
  ::closedir(d);
  return entries;
}

// False also for a directory and for a path that cannot be looked up; KindOf tells these cases
// apart.
bool Files::Exists(const std::string& path) const {
  if (path.empty() || Fault(FileCall::Exists, path) != 0) return false;
  if (memory_) return memory_->KindOf(path) == PathKind::RegularFile;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

PathKind Files::KindOf(const std::string& path, bool followLinks, int* error) const {
  int e = Fault(FileCall::Kind, path);
  if (e == 0 && memory_) return memory_->KindOf(path);
  struct stat st;
  if (e == 0) {
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0) {
      if (S_ISREG(st.st_mode)) return PathKind::RegularFile;
      if (S_ISDIR(st.st_mode)) return PathKind::Directory;
      // S_ISLNK can only hold when followLinks is false, as stat looks through links.
      return S_ISLNK(st.st_mode) ? PathKind::Link : PathKind::Other;
    }
    e = errno;
  }
  // ENOTDIR comes when a part before the last is a plain file, as in "a.dbf/x"; nothing can exist
  // there either. Other errors leave the question open and give Unknown, the only answer that sets
  // *error.
  if (e == ENOENT || e == ENOTDIR) return PathKind::Nothing;
  if (error) *error = e;
  return PathKind::Unknown;
}

bool Files::IsDirectory(const std::string& path) const {
  if (memory_) return !path.empty() && memory_->KindOf(path) == PathKind::Directory;
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Replaces an existing file at to in one step; RenameNoReplace is the one that refuses.
int Files::Rename(const std::string& from, const std::string& to) const {
  if (int e = Fault(FileCall::Rename, from)) return e;
  if (memory_) return memory_->Rename(from, to, true);
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int Files::RenameNoReplace(const std::string& from, const std::string& to) const {
  if (int e = Fault(FileCall::Rename, from)) return e;
  if (memory_) return memory_->Rename(from, to, false);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these three say that the flag or the call is not supported; any other error, EEXIST among
  // them, is the answer itself.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // link, like the rename above, refuses a name that exists
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  // For a moment the file has both names. If the old one cannot be removed, the new one is taken
  // back, so a failed call leaves the file where it was.
  if (::unlink(from.c_str()) != 0) {
    // Kept because the unlink that follows may overwrite errno.
    const int e = errno;
    ::unlink(to.c_str());
    return e;
  }
  return 0;
}

int Files::Remove(const std::string& path) const {
  if (int e = Fault(FileCall::Remove, path)) return e;
  if (memory_) return memory_->Remove(path);
  // Only the name goes; a File that has it open can still read and write until it is closed.
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::optional<FileTimes> Files::Times(const std::string& path) const {
  if (memory_) return memory_->Times(path);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileTimes{Nanoseconds(st.st_atim), Nanoseconds(st.st_mtim)};
}

int Files::SetTimes(const std::string& path, const FileTimes& times) const {
  if (int e = Fault(FileCall::SetTimes, path)) return e;
  if (memory_) return memory_->SetTimes(path, times);
  struct timespec ts[2];
  ts[0].tv_sec = times.accessed / 1000000000;
  ts[0].tv_nsec = times.accessed % 1000000000;
  ts[1].tv_sec = times.modified / 1000000000;
  ts[1].tv_nsec = times.modified % 1000000000;
  // With flags 0 a symbolic link is followed, so the times set are those that Times reads by the
  // same path.
  return ::utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0 ? 0 : errno;
}

}  // namespace tabulon::platform
