/*
 * Keeps a tree of files in memory and answers the calls of the file layer from it, with errno
 * values for failures. Paths are reduced to one spelling by NameOf; files_ then maps such a name
 * to a shared MemoryFile, while directories_ holds only the names of directories. Open and the
 * creating calls hand out File handles that share ownership of the MemoryFile, so renaming or
 * removing a name leaves the bytes of open handles alone. The calls on an open file take the
 * MemoryFile itself and look up no name. One mutex guards names, bytes, times and lock flags
 * alike.
 */
#include "platform/memory_files.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tabulon::platform {

namespace {

// The largest file held in memory: a write or a cut past it fails with EFBIG, as the disk's
// file size limit makes them fail, instead of taking the memory of the process.
constexpr int64_t LargestFile = int64_t{1} << 30;

// The path as a name of the store: no empty or "." parts, no "/" at the end.
std::string NameOf(const std::string& path) {
  // A leading slash is kept, so "/a" and "a" stay different names. "./a//b/" becomes "a/b", and
  // both "" and "." become "", the name of the working directory. ".." is kept as an ordinary
  // part, not resolved.
  std::string name = path.starts_with('/') ? "/" : "";
  for (size_t start = 0; start < path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part(path.data() + start, end - start);
    if (!part.empty() && part != ".") {
      if (!name.empty() && name.back() != '/') name += '/';
      name += part;
    }
    start = end + 1;
  }
  return name;
}

// The parent of "a/b" is "a", of "a" it is "", and of "/a" it is "/". "/" is its own parent, so a
// loop that climbs must stop there as well as at "".
std::string ParentOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : name.substr(0, slash);
}

int64_t Now() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The cast comes before the multiplication so that the seconds are scaled in 64 bits.
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

void MemoryFiles::Put(const std::string& path, std::string_view bytes) {
  Put(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Creates the directories above the file as needed. A file already under the name is replaced by a
// new one with a new inode, not overwritten: handles open on the old one keep its bytes and no
// longer match the path.
void MemoryFiles::Put(const std::string& path, const uint8_t* data, size_t size) {
  const std::string name = NameOf(path);
  std::lock_guard lock(mutex_);
  for (std::string parent = ParentOf(name); !parent.empty() && parent != "/";
       parent = ParentOf(parent))
    directories_.insert(parent);
  std::shared_ptr<MemoryFile> file = NewFile(name);
  file->bytes.assign(data, data + size);
}

std::optional<std::string> MemoryFiles::Get(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const std::shared_ptr<MemoryFile> file = Find(NameOf(path));
  if (!file) return std::nullopt;
  return std::string(file->bytes.begin(), file->bytes.end());
}

void MemoryFiles::AddDirectory(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Starts at the name itself, where Put starts at its parent, and adds the directories above it
  // too.
  for (std::string name = NameOf(path); !name.empty() && name != "/"; name = ParentOf(name))
    directories_.insert(name);
}

// Open handles keep their files. nextInode_ runs on, so a file made later never shares an inode
// with one of those.
void MemoryFiles::Clear() {
  std::lock_guard lock(mutex_);
  files_.clear();
  directories_.clear();
}

// Takes no lock: the callers hold mutex_, as they do for NotFound, IsDirectoryName and NewFile.
std::shared_ptr<MemoryFile> MemoryFiles::Find(const std::string& name) const {
  const auto found = files_.find(name);
  return found == files_.end() ? nullptr : found->second;
}

// Picks the errno for a name that is not there. With a file "a/b", the name "a/b/c" gives ENOTDIR,
// since a file stands where a directory is needed; "a/x/c" gives ENOENT.
int MemoryFiles::NotFound(const std::string& name) const {
  for (std::string above = ParentOf(name); !above.empty() && above != "/";
       above = ParentOf(above)) {
    if (Find(above)) return ENOTDIR;
  }
  return ENOENT;
}

bool MemoryFiles::IsDirectoryName(const std::string& name) const {
  // The working directory and the root exist without an entry, even after Clear.
  return name.empty() || name == "/" || directories_.contains(name);
}

std::shared_ptr<MemoryFile> MemoryFiles::NewFile(const std::string& name) {
  auto file = std::make_shared<MemoryFile>();
  file->inode = nextInode_++;
  const int64_t now = Now();
  file->times = {now, now};
  files_[name] = file;
  return file;
}

std::optional<File> MemoryFiles::Open(const Files& files, const std::string& path, OpenMode mode,
                                      int& error) {
  const std::string name = NameOf(path);
  std::lock_guard lock(mutex_);
  // The empty path is tested apart because NameOf gives "" for "." too: "" must fail with ENOENT,
  // "." with EISDIR.
  std::shared_ptr<MemoryFile> file = path.empty() ? nullptr : Find(name);
  if (!file) {
    error = path.empty() ? ENOENT : IsDirectoryName(name) ? EISDIR : NotFound(name);
    return std::nullopt;
  }
  return File(std::move(file), path, &files, mode == OpenMode::Read, false);
}

std::optional<File> MemoryFiles::Create(const Files& files, const std::string& path, bool truncate,
                                        int& error) {
  const std::string name = NameOf(path);
  std::lock_guard lock(mutex_);
  const std::string parent = ParentOf(name);
  if (path.empty() || IsDirectoryName(name)) {
    error = path.empty() ? ENOENT : EISDIR;
    return std::nullopt;
  }
  if (!IsDirectoryName(parent)) {
    error = NotFound(name);
    return std::nullopt;
  }
  std::shared_ptr<MemoryFile> file = Find(name);
  if (!file) {
    file = NewFile(name);
  } else if (truncate) {
    // Emptied in place: the inode stays, and other handles and links of the file see it empty.
    file->bytes.clear();
    file->times.modified = Now();
  }
  // Create opens for reading and writing, OpenOrCreate for writing only
  return File(std::move(file), path, &files, false, !truncate);
}

std::optional<File> MemoryFiles::CreateBeside(const Files& files, const std::string& path,
                                              uint32_t mode, int& error) {
  const size_t slash = path.rfind('/');
  // The directory part keeps its slash, so the candidate below is spelled as the caller spelled
  // the path.
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::lock_guard lock(mutex_);
  if (!IsDirectoryName(NameOf(directory))) {
    error = NotFound(NameOf(path));
    return std::nullopt;
  }
  // For "out/a.csv" with the counter at 10 the candidate is "out/.a.csv.00000000000a". The counter
  // moves on at each try, so a taken name is not tried twice.
  for (;;) {
    char ending[24];
    std::snprintf(ending, sizeof ending, ".%012llx",
                  static_cast<unsigned long long>(nextBeside_++));
    const std::string candidate = directory + "." + base + ending;
    const std::string name = NameOf(candidate);
    if (Find(name) || IsDirectoryName(name)) continue;
    std::shared_ptr<MemoryFile> file = NewFile(name);
    file->mode = mode & 07777;
    return File(std::move(file), candidate, &files, false, false);
  }
}

std::optional<std::vector<DirectoryEntry>> MemoryFiles::List(const std::string& directory,
                                                             std::string_view pattern) const {
  const std::string name = NameOf(directory);
  std::lock_guard lock(mutex_);
  if (!IsDirectoryName(name)) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  for (const auto& [fileName, file] : files_) {
    if (ParentOf(fileName) != name) continue;
    // For a name without a slash rfind gives npos, and npos + 1 wraps to 0: the whole name is
    // taken.
    const std::string entry = fileName.substr(fileName.rfind('/') + 1);
    if (entry.starts_with('.') || !WildcardMatch(pattern, entry)) continue;
    entries.push_back({entry, static_cast<int64_t>(file->bytes.size())});
  }
  return entries;
}

PathKind MemoryFiles::KindOf(const std::string& path) const {
  const std::string name = NameOf(path);
  std::lock_guard lock(mutex_);
  if (path.empty()) return PathKind::Nothing;
  if (Find(name)) return PathKind::RegularFile;
  return IsDirectoryName(name) ? PathKind::Directory : PathKind::Nothing;
}

std::optional<FileIdentity> MemoryFiles::IdentityOf(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const std::shared_ptr<MemoryFile> file = Find(NameOf(path));
  if (!file) return std::nullopt;
  // The device is always 0, so the inode alone tells files apart; two links of one file compare
  // equal.
  return FileIdentity{0, file->inode};
}

int MemoryFiles::Rename(const std::string& from, const std::string& to, bool replace) {
  const std::string fromName = NameOf(from);
  const std::string toName = NameOf(to);
  std::lock_guard lock(mutex_);
  std::shared_ptr<MemoryFile> file = Find(fromName);
  if (!file) return IsDirectoryName(fromName) ? EISDIR : NotFound(fromName);
  if (IsDirectoryName(toName)) return replace ? EISDIR : EEXIST;
  const std::string parent = ParentOf(toName);
  if (!IsDirectoryName(parent)) return NotFound(toName);
  // Must return before the move below: with equal names, the erase would remove the very entry
  // just assigned.
  if (fromName == toName) return replace ? 0 : EEXIST;
  // Check and move happen under one lock, so no other call can make the target in between.
  if (!replace && Find(toName)) return EEXIST;
  files_[toName] = std::move(file);
  files_.erase(fromName);
  return 0;
}

int MemoryFiles::Remove(const std::string& path) {
  const std::string name = NameOf(path);
  std::lock_guard lock(mutex_);
  if (files_.erase(name) == 1) return 0;
  return IsDirectoryName(name) ? EISDIR : NotFound(name);
}

int MemoryFiles::Link(const std::string& from, const std::string& to) {
  const std::string fromName = NameOf(from);
  const std::string toName = NameOf(to);
  std::lock_guard lock(mutex_);
  std::shared_ptr<MemoryFile> file = Find(fromName);
  if (!file) return IsDirectoryName(fromName) ? EPERM : NotFound(fromName);
  if (Find(toName) || IsDirectoryName(toName)) return EEXIST;
  if (!IsDirectoryName(ParentOf(toName))) return NotFound(toName);
  // Both names now share one MemoryFile, and with it bytes, times, mode, inode and lock.
  files_[toName] = std::move(file);
  return 0;
}

void MemoryFiles::RemoveUnlocked(const std::string& directory, bool (*leftover)(std::string_view)) {
  const std::string name = NameOf(directory);
  std::lock_guard lock(mutex_);
  std::erase_if(files_, [&](const auto& entry) {
    const auto& [fileName, file] = entry;
    // Only files directly in the directory are considered, and a locked one is kept as being in
    // use. The test gets the name without its directory.
    return ParentOf(fileName) == name && !file->locked &&
           leftover(std::string_view(fileName).substr(fileName.rfind('/') + 1));
  });
}

std::optional<FileTimes> MemoryFiles::Times(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const std::shared_ptr<MemoryFile> file = Find(NameOf(path));
  if (!file) return std::nullopt;
  return file->times;
}

int MemoryFiles::SetTimes(const std::string& path, const FileTimes& times) {
  std::lock_guard lock(mutex_);
  const std::shared_ptr<MemoryFile> file = Find(NameOf(path));
  if (!file) return NotFound(NameOf(path));
  file->times = times;
  return 0;
}

int64_t MemoryFiles::ReadAt(const MemoryFile& file, int64_t fileOffset, void* buffer,
                            int64_t count) const {
  std::lock_guard lock(mutex_);
  const auto size = static_cast<int64_t>(file.bytes.size());
  // Reading at or past the end gives 0. Otherwise the count is cut to what is left: 5 bytes asked
  // at offset 8 of a 10-byte file give 2.
  if (fileOffset >= size) return 0;
  const int64_t got = std::min(count, size - fileOffset);
  std::memcpy(buffer, file.bytes.data() + fileOffset, static_cast<size_t>(got));
  return got;
}

int64_t MemoryFiles::WriteAt(MemoryFile& file, int64_t fileOffset, const void* buffer,
                             int64_t count) {
  // Compares by subtraction, since fileOffset + count could overflow. Testing count first keeps
  // the difference from going negative.
  if (count > LargestFile || fileOffset > LargestFile - count) return -EFBIG;
  std::lock_guard lock(mutex_);
  const auto end = static_cast<size_t>(fileOffset + count);
  // A write past the end fills the gap with zeros: 2 bytes at offset 10 of a 4-byte file make it
  // 12 long, with bytes 4 to 9 zero.
  if (end > file.bytes.size()) file.bytes.resize(end);
  if (count > 0) std::memcpy(file.bytes.data() + fileOffset, buffer, static_cast<size_t>(count));
  file.times.modified = Now();
  return count;
}

int64_t MemoryFiles::Length(const MemoryFile& file) const {
  std::lock_guard lock(mutex_);
  return static_cast<int64_t>(file.bytes.size());
}

int MemoryFiles::Truncate(MemoryFile& file, int64_t length) {
  // A negative length would become a huge size in the cast below.
  if (length < 0) return EINVAL;
  if (length > LargestFile) return EFBIG;
  std::lock_guard lock(mutex_);
  file.bytes.resize(static_cast<size_t>(length));
  file.times.modified = Now();
  return 0;
}

FileTimes MemoryFiles::Times(const MemoryFile& file) const {
  std::lock_guard lock(mutex_);
  return file.times;
}

void MemoryFiles::SetTimes(MemoryFile& file, const FileTimes& times) {
  std::lock_guard lock(mutex_);
  file.times = times;
}

uint32_t MemoryFiles::Mode(const MemoryFile& file) const {
  std::lock_guard lock(mutex_);
  return file.mode;
}

// Never waits. The flag belongs to the file, not to a handle, so a second attempt fails through
// whichever handle or link it comes.
bool MemoryFiles::Lock(MemoryFile& file) {
  std::lock_guard lock(mutex_);
  if (file.locked) return false;
  file.locked = true;
  return true;
}

// Clears the flag without asking who set it, so only the holder may call this.
void MemoryFiles::Unlock(MemoryFile& file) {
  std::lock_guard lock(mutex_);
  file.locked = false;
}

bool MemoryFiles::Holds(const std::string& path, const MemoryFile& file) const {
  std::lock_guard lock(mutex_);
  // Compares the objects, not their contents: false once the name is gone or stands for another
  // file, true through any link to this one.
  return Find(NameOf(path)).get() == &file;
}

}  // namespace tabulon::platform
