// The files held in memory stand in for the disk: the same calls give the same results.
#include "platform/memory_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace tabulon::platform {
namespace {

// A read cut short by the file's end gives a shorter string, and a failed one, which ReadAt
// returns as a negated errno, gives a text such as "error 9" for -9.
std::string Bytes(File& file, int64_t fileOffset, int64_t count) {
  std::string bytes(static_cast<size_t>(std::max<int64_t>(count, 0)), '\0');
  const int64_t got = file.ReadAt(fileOffset, bytes.data(), count);
  if (got < 0) return "error " + std::to_string(-got);
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

// The first bytes of the file at the path, opened afresh; "none" when it does not open.
std::string Contents(const Files& files, const std::string& path) {
  std::optional<File> file = files.Open(path, OpenMode::Read);
  return file ? Bytes(*file, 0, 64) : "none";
}

std::string Opened(const std::optional<File>& file, int error) {
  return file ? "open" : "error " + std::to_string(error);
}

// What an opening call gave, its errno read once it has run.
template <typename Call>
std::string OpenedBy(Call call) {
  int error = 0;
  // The call has its own statement because C++ does not fix the order in which arguments are
  // evaluated: in Opened(call(&error), error) the 0 could be copied before the call sets it.
  const std::optional<File> file = call(&error);
  return Opened(file, error);
}

std::string Kind(PathKind kind) {
  switch (kind) {
    case PathKind::Nothing:
      return "nothing";
    case PathKind::RegularFile:
      return "file";
    case PathKind::Directory:
      return "directory";
    case PathKind::Link:
      return "link";
    case PathKind::Other:
      return "other";
    case PathKind::Unknown:
      return "unknown";
  }
  return "?";
}

// Keeps an unreadable directory apart from an empty one, which gives an empty text. A file of 5
// bytes adds "T.DBF:5 " with the blank at its end, so a literal to compare with needs that blank
// too.
std::string Names(const std::optional<std::vector<DirectoryEntry>>& entries) {
  if (!entries) return "unreadable";
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : *entries)
    names.push_back(entry.name + ":" + std::to_string(entry.size));
  // directory order is the file system's; the names are what must agree
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += name + " ";
  return text;
}

// One script of calls under root, which holds an empty directory "sub"; a line per result.
std::vector<std::string> Transcript(Files& files, const std::string& root) {
  // The two runs have different roots, so a line of a good run must not carry a path under root or
  // a generated name. Such results become fixed words, as "target" further down.
  const auto at = [&root](const std::string& name) { return root + "/" + name; };
  std::vector<std::string> lines;
  const auto say = [&lines](const std::string& what, const std::string& result) {
    lines.push_back(what + ": " + result);
  };
  int error = 0;

  std::optional<File> made = files.Create(at("T.DBF"), &error);
  say("create", Opened(made, error));
  // The steps below dereference the handle, so the script ends where an opening fails. If one run
  // stops and the other goes on, the numbers of lines differ and the comparison shows it.
  if (!made) return lines;
  // Each digit is its own offset, so a result tells where it was read: 4 bytes from offset 2 are
  // "2345", and 10 asked from offset 8 are the last two, "89".
  say("write", std::to_string(made->WriteAt(0, "0123456789", 10)));
  made->Close();
  say("create in no directory",
      OpenedBy([&](int* e) { return files.Create(at("none/N.DBF"), e); }));
  say("create over a directory", OpenedBy([&](int* e) { return files.Create(at("sub"), e); }));
  say("open nothing",
      OpenedBy([&](int* e) { return files.Open(at("NONE.DBF"), OpenMode::Read, e); }));
  say("open a directory",
      OpenedBy([&](int* e) { return files.Open(at("sub"), OpenMode::Read, e); }));
  say("open below a file",
      OpenedBy([&](int* e) { return files.Open(at("T.DBF/x"), OpenMode::Read, e); }));

  std::optional<File> reader = files.Open(at("T.DBF"), OpenMode::Read, &error);
  say("open to read", Opened(reader, error));
  if (!reader) return lines;
  say("read inside", Bytes(*reader, 2, 4));
  say("read across the end", Bytes(*reader, 8, 10));
  say("read past the end", Bytes(*reader, 20, 4));
  say("read at a negative offset", Bytes(*reader, -1, 4));
  say("write read-only", std::to_string(reader->WriteAt(0, "x", 1)));
  say("cut read-only", std::to_string(reader->Truncate(1)));
  say("read-only", reader->readOnly() ? "yes" : "no");

  std::optional<File> writer = files.Open(at("T.DBF"), OpenMode::ReadWrite, &error);
  say("open to change", Opened(writer, error));
  if (!writer) return lines;
  // The file has 10 bytes, so writing at 12 leaves bytes 10 and 11 as a gap and makes the length
  // 14. On a disk the gap reads as zero bytes, here through the handle opened before the write.
  say("write past the end", std::to_string(writer->WriteAt(12, "ab", 2)));
  say("length", std::to_string(writer->Length()));
  say("the gap", Bytes(*reader, 9, 5));
  // Leaves "01234" for the copy and for the read after the rename. The length is then asked of the
  // other handle, to see that it follows the cut.
  say("cut", std::to_string(writer->Truncate(5)));
  say("length after the cut", std::to_string(reader->Length()));
  say("same file", reader->Identity() == writer->Identity() ? "yes" : "no");
  say("same as the name", files.IdentityOf(at("T.DBF")) == writer->Identity() ? "yes" : "no");
  say("times set", std::to_string(writer->SetTimes({5000000001, 7000000002})));
  const std::optional<FileTimes> times = files.Times(at("T.DBF"));
  say("times",
      times ? std::to_string(times->accessed) + " " + std::to_string(times->modified) : "none");

  std::optional<File> appender = files.OpenOrCreate(at("O.DBF"), &error);
  say("open or create", Opened(appender, error));
  if (!appender) return lines;
  say("write write-only", std::to_string(appender->WriteAt(0, "xyz", 3)));
  say("read write-only", Bytes(*appender, 0, 3));
  say("copy", std::to_string(appender->CopyFrom(*reader, 1, 3)));
  appender->Close();
  say("copied", Contents(files, at("O.DBF")));

  std::optional<File> beside = files.CreateBeside(at("T.DBF"), 0600, &error);
  say("create beside", Opened(beside, error));
  if (!beside) return lines;
  const std::string besideName = std::filesystem::path(beside->path()).filename().string();
  // The rest of the name may differ from run to run, so its start is what gets compared.
  say("beside name", besideName.starts_with(".T.DBF.") ? "hidden, after the file" : besideName);
  say("beside mode", beside->Mode() ? std::to_string(*beside->Mode()) : "none");
  say("list", Names(files.List(root, "*.DBF")));
  say("list in either case", Names(files.List(root, "*.dbf")));
  say("list an empty directory", Names(files.List(at("sub"), "*")));
  say("list no directory", Names(files.List(at("none"), "*")));
  say("list a file", Names(files.List(at("T.DBF"), "*")));

  for (const char* name : {"T.DBF", "sub", "NONE.DBF", "T.DBF/x"}) {
    say(std::string("kind of ") + name, Kind(files.KindOf(at(name), true)));
    say(std::string("exists ") + name, files.Exists(at(name)) ? "yes" : "no");
    say(std::string("directory ") + name, files.IsDirectory(at(name)) ? "yes" : "no");
  }

  // A second handle on the same file shows whose the lock is. The order matters: the writer
  // unlocks before this handle's second try, and this handle then closes without unlocking, so the
  // last try tells whether a close gives the lock back.
  std::optional<File> other = files.Open(at("T.DBF"), OpenMode::ReadWrite);
  say("lock", std::to_string(static_cast<int>(writer->LockWhole())));
  say("lock again", std::to_string(static_cast<int>(writer->LockWhole())));
  say("lock from another handle", std::to_string(static_cast<int>(other->LockWhole())));
  writer->UnlockWhole();
  say("lock once unlocked", std::to_string(static_cast<int>(other->LockWhole())));
  other->Close();
  say("lock once closed", std::to_string(static_cast<int>(writer->LockWhole())));
  writer->UnlockWhole();

  say("link", std::to_string(files.Link(at("T.DBF"), at("L.DBF"))));
  say("link onto a name", std::to_string(files.Link(at("T.DBF"), at("O.DBF"))));
  say("linked is the same file",
      files.IdentityOf(at("L.DBF")) == writer->Identity() ? "yes" : "no");
  say("remove the link", std::to_string(files.Remove(at("L.DBF"))));

  // a temporary file becomes its target whole, or goes
  std::optional<File> temporary = files.CreateTemporary(at("P.DBF"), 0644, &error);
  say("create a temporary", Opened(temporary, error));
  if (!temporary) return lines;
  say("temporary", temporary->temporary() ? "yes" : "no");
  say("write the temporary", std::to_string(temporary->WriteAt(0, "whole", 5)));
  // With false, a target already there is not to be replaced. P.DBF is free here, but the second
  // temporary finds it taken and must stay usable after that, since it is then written and placed
  // with true.
  say("placed", std::to_string(files.PlaceTemporary(*temporary, at("P.DBF"), false)));
  say("placed where", temporary->path() == at("P.DBF") ? "target" : temporary->path());
  say("place bytes", Contents(files, at("P.DBF")));
  std::optional<File> second = files.CreateTemporary(at("P.DBF"), 0644);
  say("place onto a name", std::to_string(files.PlaceTemporary(*second, at("P.DBF"), false)));
  (void)second->WriteAt(0, "new", 3);
  say("place replacing", std::to_string(files.PlaceTemporary(*second, at("P.DBF"), true)));
  say("replaced bytes", Contents(files, at("P.DBF")));
  std::optional<File> third = files.CreateTemporary(at("P.DBF"), 0644);
  const std::string thirdPath = third->path();
  files.DiscardTemporary(*third);
  say("discarded", Kind(files.KindOf(thirdPath, false)));
  say("remove", std::to_string(files.Remove(at("P.DBF"))));

  // what killed runs left behind goes, what a run still holds locked stays
  std::optional<File> left = files.CreateBeside(at("T.DBF"), 0600);
  std::optional<File> held = files.CreateBeside(at("T.DBF"), 0600);
  say("hold", std::to_string(static_cast<int>(held->LockWhole())));
  // Three files now stand beside T.DBF: this one, closed in the next line; one open and locked;
  // and the earlier one, open without a lock.
  const std::string leftPath = left->path();
  left->Close();
  files.RemoveLeftovers(root);
  say("left over", Kind(files.KindOf(leftPath, false)));
  say("held", Kind(files.KindOf(held->path(), false)));
  say("open but unlocked", Kind(files.KindOf(beside->path(), false)));
  (void)files.Remove(held->path());
  held->Close();

  say("rename", std::to_string(files.Rename(at("T.DBF"), at("R.DBF"))));
  // Nothing is at T.DBF after the rename, which counts as Other too. The remaining answers share
  // one text.
  say("still at its path", reader->StillAtPath() == PathHolds::Other ? "other" : "same or unknown");
  say("read after the rename", Bytes(*reader, 0, 5));
  say("rename onto a name", std::to_string(files.RenameNoReplace(at("R.DBF"), at("O.DBF"))));
  say("rename onto a directory", std::to_string(files.Rename(at("R.DBF"), at("sub"))));
  say("rename nothing", std::to_string(files.Rename(at("NONE.DBF"), at("X.DBF"))));
  say("rename into no directory", std::to_string(files.Rename(at("R.DBF"), at("none/X.DBF"))));
  // Puts a file at sub/R, so that the next rename has something to replace and "replaced" shows
  // the bytes O.DBF had.
  say("rename into a directory", std::to_string(files.RenameNoReplace(at("R.DBF"), at("sub/R"))));
  say("rename replacing", std::to_string(files.Rename(at("O.DBF"), at("sub/R"))));
  say("replaced", Contents(files, at("sub/R")));
  say("remove", std::to_string(files.Remove(at("sub/R"))));
  say("remove again", std::to_string(files.Remove(at("sub/R"))));
  say("remove a directory", std::to_string(files.Remove(at("sub"))));
  say("list after", Names(files.List(root, "*")));

  // The hook gets the kind of call and returns an errno to fail it, or 0 to let it run. It is set
  // after the other steps because it would fail their reads as well.
  files.SetFaultHook(
      [](FileCall call, const std::string&) { return call == FileCall::Read ? EIO : 0; });
  say("read with a fault", Bytes(*reader, 0, 1));
  files.SetFaultHook({});
  return lines;
}

// Runs the same script on the disk and on the store and compares line by line. The disk's run is
// the expectation, so a step can be added to the script without working out its errno here.
TEST(MemoryFiles, GiveWhatTheDiskGives) {
  testing::TempDir dir("memory");
  std::filesystem::create_directory(dir / "sub");
  Files disk;
  MemoryFiles memory;
  memory.AddDirectory("/m/sub");
  Files held(memory);
  const std::vector<std::string> expected = Transcript(disk, dir.path());
  const std::vector<std::string> got = Transcript(held, "/m");
  EXPECT_EQ(got, expected);
  // and nothing of it reached the disk
  EXPECT_FALSE(std::filesystem::exists("/m"));
}

// Doubled slashes and "." drop out of a name, so "a//b/./T.DBF" is found as "a/b/T.DBF", while a
// leading slash makes another name. Putting a file also makes the directories above it.
TEST(MemoryFiles, PathsAreNamesOfTheStore) {
  MemoryFiles memory;
  memory.Put("a//b/./T.DBF", "bytes");
  Files files(memory);
  EXPECT_TRUE(files.Exists("a/b/T.DBF"));
  EXPECT_TRUE(files.IsDirectory("./a"));
  EXPECT_FALSE(files.Exists("/a/b/T.DBF"));
  EXPECT_EQ(memory.Get("a/b/T.DBF"), "bytes");
  // Put after files was built and still seen through it: files works on the store itself, not on a
  // copy.
  memory.Put("T.DBF", "top");
  EXPECT_EQ(Names(files.List("", "*")), "T.DBF:3 ");
  // an open handle keeps its bytes when the store is emptied
  std::optional<File> file = files.Open("T.DBF", OpenMode::Read);
  ASSERT_TRUE(file);
  memory.Clear();
  EXPECT_FALSE(files.Exists("T.DBF"));
  EXPECT_EQ(Bytes(*file, 0, 3), "top");
  EXPECT_EQ(file->StillAtPath(), PathHolds::Other);
}

}  // namespace
}  // namespace tabulon::platform
