// Any bytes as a memo file: byte 0 picks the format and the field's width, bytes 1-10 are
// the field's bytes (the last also picks the code page), the rest is the memo file. The text
// read is laid out for the window.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "browser/memo_view.h"
#include "dbf/memo.h"
#include "fuzz_support.h"
#include "platform/code_pages.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabulon;
  if (size < 11) return 0;
  constexpr dbf::MemoFormat Formats[] = {dbf::MemoFormat::Dbase3, dbf::MemoFormat::Dbase4,
                                         dbf::MemoFormat::FoxPro, dbf::MemoFormat::None};
  const dbf::MemoFormat format = Formats[data[0] & 3];
  // bit 2: a 4-byte binary field (Visual FoxPro) instead of 10 characters
  const std::string_view field(reinterpret_cast<const char*>(data + 1), (data[0] & 4) ? 4 : 10);
  fuzz::InputFiles& input = fuzz::FreshInputFiles();
  const std::string path = "/input/fuzz.dbt";
  auto memo = fuzz::PutAndOpen(input, path, data + 11, size - 11, platform::OpenMode::Read);
  if (!memo) return 0;
  const dbf::MemoReference reference = dbf::ParseMemoReference(field);
  const dbf::MemoRead read = dbf::ReadMemoBlock(*memo, format, reference);
  dbf::Table table;
  table.path = path;
  (void)dbf::MemoMessage(read, table);
  if (read.status == dbf::MemoStatus::Text) {
    if (static_cast<int64_t>(read.text.size()) > dbf::MaxMemoBytes) __builtin_trap();
    // the code page from the field's last byte
    const auto pages = platform::CodePages();
    const platform::CodePage page = pages[static_cast<uint8_t>(field.back()) % pages.size()];
    for (const std::string& line : browser::MemoLines(read.text, 1 + data[0] % 78, page))
      if (line.size() > 78) __builtin_trap();
  }
  return 0;
}
