#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dbf/table.h"
#include "platform/code_pages.h"
#include "platform/files.h"

namespace tabulon::dbf {

// The code page of a table's character bytes and where it was found.
struct TableCodePage {
  enum class Source { CpgFile, LanguageByte, Default };
  platform::CodePage page = platform::CodePage::Cp437;
  Source source = Source::Default;
  // A .cpg file beside the table names a code page this program does not know: the
  // file's path; its text was passed over.
  std::string unknownCpgPath;
  // Byte 29 holds a value that names no code page this program knows (0 names none).
  bool unknownLanguageByte = false;
};

// A value of byte 29, the language driver, that writers set and readers decode.
struct LanguageDriver {
  uint8_t value;
  // What it stands for, e.g. "code page 1252 (Windows ANSI)".
  std::string_view meaning;
  // The code page its bytes are shown in; nothing where this program carries none
  // (Shift-JIS, 1253, the Macintosh pages, ...).
  std::optional<platform::CodePage> page;
};

// The row of the value; nothing for 0 and for values no writer is known to set. The
// check and the screens both read byte 29 through it.
const LanguageDriver* FindLanguageDriver(uint8_t value);

// Byte 29: the code page the browser shows its table's text in; nothing for 0, for
// unknown values and for code pages this program does not carry.
std::optional<platform::CodePage> LanguageByteCodePage(uint8_t value);

// The .cpg file beside the table: the same name with the extension ".cpg" or ".CPG",
// whichever exists (the table's own case first); empty when neither does.
std::string CpgPathFor(const platform::Files& files, const std::string& tablePath);

// In this order: a .cpg file beside the table naming a code page, the language byte,
// else CP437. Only reads.
TableCodePage FindTableCodePage(const platform::Files& files, const std::string& tablePath,
                                const TableHeader& header);

// The table's bytes for row 25: "" for CP437, else " " + the code page's name.
std::string CodePageSuffix(platform::CodePage page);
// Why the code page is not what a file said, for a message; empty when nothing is wrong.
std::string CodePageWarning(const TableCodePage& found, const TableHeader& header);

}  // namespace tabulon::dbf
