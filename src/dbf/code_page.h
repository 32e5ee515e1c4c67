#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

// Byte 29, the language driver: the code page its value stands for; nothing for 0 and for
// values of code pages this program does not carry (Shift-JIS, 1253, Mac pages, ...).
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
