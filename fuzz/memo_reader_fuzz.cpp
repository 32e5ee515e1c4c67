// Any bytes as a memo file: byte 0 picks the format and the field's width, bytes 1-10 are
// the field's bytes, the rest is the memo file. The text read is laid out for the window.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "browser/memo_view.h"
#include "dbf/memo.h"
#include "platform/files.h"

namespace {

using namespace tabulon;

// One scratch file for the whole run, removed at exit.
struct Scratch {
  Scratch() {
    std::random_device random;
    path = (std::filesystem::temp_directory_path() /
            ("memo_reader_fuzz-" + std::to_string(random()) + ".dbt"))
               .string();
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  std::string path;
  platform::Files files;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 11) return 0;
  constexpr dbf::MemoFormat Formats[] = {dbf::MemoFormat::Dbase3, dbf::MemoFormat::Dbase4,
                                         dbf::MemoFormat::FoxPro, dbf::MemoFormat::None};
  const dbf::MemoFormat format = Formats[data[0] & 3];
  // bit 2: a 4-byte binary field (Visual FoxPro) instead of 10 characters
  const std::string_view field(reinterpret_cast<const char*>(data + 1), (data[0] & 4) ? 4 : 10);
  Scratch& scratch = TheScratch();
  auto created = scratch.files.Create(scratch.path);
  if (!created) return 0;
  const auto memoSize = static_cast<int64_t>(size - 11);
  if (memoSize > 0 && created->WriteAt(0, data + 11, memoSize) != memoSize) return 0;
  created->Close();

  auto memo = scratch.files.Open(scratch.path, platform::OpenMode::Read);
  if (!memo) return 0;
  const dbf::MemoReference reference = dbf::ParseMemoReference(field);
  const dbf::MemoRead read = dbf::ReadMemoBlock(*memo, format, reference);
  dbf::Table table;
  table.path = scratch.path;
  (void)dbf::MemoMessage(read, table);
  if (read.status == dbf::MemoStatus::Text) {
    if (static_cast<int64_t>(read.text.size()) > dbf::MaxMemoBytes) __builtin_trap();
    (void)browser::MemoLines(read.text, 1 + data[0] % 78);
  }
  return 0;
}
