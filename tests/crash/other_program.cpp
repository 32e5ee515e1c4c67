// Another program at work on a table, as the concurrency tests need one: plain POSIX calls
// on a descriptor of its own, no lock unless asked for one.
//
//   tabulon_other_program append TABLE N     N records "+1", "+2", ... (a C field from byte 2),
//                                            each at header length + count x record length,
//                                            then 0x1A, then count + 1
//   tabulon_other_program cut TABLE M        count M, 0x1A after record M, the file cut after it
//   tabulon_other_program replace TABLE      another file of the same bytes renamed over TABLE
//   tabulon_other_program lock TABLE KIND READY
//                                            KIND classic (one byte at offset 0) or ofd (the
//                                            whole file); READY is made once it is held, and
//                                            the lock is held until the program is killed
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Head {
  uint32_t count = 0;
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
};

bool ReadHead(int fd, Head& head) {
  uint8_t bytes[12];
  if (pread(fd, bytes, 12, 0) != 12) return false;
  std::memcpy(&head.count, bytes + 4, 4);
  std::memcpy(&head.headerLength, bytes + 8, 2);
  std::memcpy(&head.recordLength, bytes + 10, 2);
  return head.recordLength > 0;
}

bool WriteAll(int fd, const void* bytes, size_t count, off_t at) {
  return pwrite(fd, bytes, count, at) == static_cast<ssize_t>(count);
}

off_t Slot(const Head& head, uint32_t n) {
  return static_cast<off_t>(head.headerLength) + static_cast<off_t>(n - 1) * head.recordLength;
}

int Append(int fd, long records) {
  for (long i = 1; i <= records; ++i) {
    Head head;
    if (!ReadHead(fd, head)) return 1;
    std::string record(head.recordLength, ' ');
    const std::string id = "+" + std::to_string(i);
    record.replace(1, std::min(id.size(), record.size() - 1), id, 0, record.size() - 1);
    record += '\x1A';
    const uint32_t count = head.count + 1;
    if (!WriteAll(fd, record.data(), record.size(), Slot(head, count)) ||
        !WriteAll(fd, &count, 4, 4))
      return 1;
  }
  return 0;
}

int Cut(int fd, long records) {
  Head head;
  if (!ReadHead(fd, head)) return 1;
  const auto count = static_cast<uint32_t>(records);
  const char marker = '\x1A';
  const off_t end = Slot(head, count + 1);
  if (!WriteAll(fd, &count, 4, 4) || !WriteAll(fd, &marker, 1, end) || ftruncate(fd, end + 1) != 0)
    return 1;
  return 0;
}

int Replace(int fd, const std::string& path) {
  const off_t size = lseek(fd, 0, SEEK_END);
  std::vector<char> bytes(static_cast<size_t>(size));
  if (size < 0 || pread(fd, bytes.data(), bytes.size(), 0) != size) return 1;
  const std::string other = path + ".other";
  const int out = open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return 1;
  const bool written = WriteAll(out, bytes.data(), bytes.size(), 0);
  close(out);
  return written && rename(other.c_str(), path.c_str()) == 0 ? 0 : 1;
}

int Lock(int fd, const std::string& kind, const std::string& ready) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = kind == "classic" ? 1 : 0;
  if (fcntl(fd, kind == "classic" ? F_SETLK : F_OFD_SETLK, &lock) != 0) return 1;
  const int made = open(ready.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (made < 0) return 1;
  close(made);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: tabulon_other_program append|cut|replace|lock TABLE ...\n");
    return 2;
  }
  const int fd = open(args[1].c_str(), O_RDWR);
  if (fd < 0) {
    std::perror(args[1].c_str());
    return 1;
  }
  if (args[0] == "append" && args.size() == 3) return Append(fd, std::stol(args[2]));
  if (args[0] == "cut" && args.size() == 3) return Cut(fd, std::stol(args[2]));
  if (args[0] == "replace") return Replace(fd, args[1]);
  if (args[0] == "lock" && args.size() == 4) return Lock(fd, args[2], args[3]);
  std::fprintf(stderr, "tabulon_other_program: unknown command\n");
  return 2;
}
