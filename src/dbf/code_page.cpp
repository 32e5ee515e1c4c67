/*
 * Settles which code page a table's character bytes are shown in and words the outcome for the
 * screen. FindTableCodePage asks CpgPathFor for a .cpg file first, then looks the header's
 * language byte up in the constant LanguageDrivers rows, and otherwise leaves the defaults of
 * TableCodePage standing. Why a source was passed over travels in the same struct, so
 * CodePageWarning can explain it later from the struct and the header without going back to the
 * disk. No state is kept between calls.
 */
#include "dbf/code_page.h"

#include <array>
#include <cstdio>

#include "platform/text.h"

namespace tabulon::dbf {

namespace {

using platform::CodePage;

// A .cpg file holds one short name; anything longer is not one.
constexpr int64_t LongestCpgText = 64;

// Byte 29 as the dBASE, FoxPro and Visual FoxPro writers set it, with every value the
// readers of other programs decode: the DOS values per country (437 and their "secondary"
// 850 variants), the Eastern European, Russian, Greek and Turkish DOS values, the Windows
// ANSI ones, the Asian double-byte ones and the Macintosh ones. 0x57, shapelib's "ANSI",
// is read as 1252 as most readers do; GDAL takes it for ISO-8859-1, which agrees on every
// byte but 0x80-0x9F.
constexpr LanguageDriver LanguageDrivers[] = {
    {0x01, "code page 437 (U.S. MS-DOS)", CodePage::Cp437},
    {0x02, "code page 850 (International MS-DOS)", CodePage::Cp850},
    {0x03, "code page 1252 (Windows ANSI)", CodePage::Cp1252},
    {0x04, "Macintosh Roman (Standard Macintosh)", std::nullopt},
    {0x08, "code page 865 (Danish OEM)", CodePage::Cp865},
    {0x09, "code page 437 (Dutch OEM)", CodePage::Cp437},
    {0x0A, "code page 850 (Dutch OEM, secondary)", CodePage::Cp850},
    {0x0B, "code page 437 (Finnish OEM)", CodePage::Cp437},
    {0x0D, "code page 437 (French OEM)", CodePage::Cp437},
    {0x0E, "code page 850 (French OEM, secondary)", CodePage::Cp850},
    {0x0F, "code page 437 (German OEM)", CodePage::Cp437},
    {0x10, "code page 850 (German OEM, secondary)", CodePage::Cp850},
    {0x11, "code page 437 (Italian OEM)", CodePage::Cp437},
    {0x12, "code page 850 (Italian OEM, secondary)", CodePage::Cp850},
    {0x13, "code page 932 (Japanese Shift-JIS)", std::nullopt},
    {0x14, "code page 850 (Spanish OEM, secondary)", CodePage::Cp850},
    {0x15, "code page 437 (Swedish OEM)", CodePage::Cp437},
    {0x16, "code page 850 (Swedish OEM, secondary)", CodePage::Cp850},
    {0x17, "code page 865 (Norwegian OEM)", CodePage::Cp865},
    {0x18, "code page 437 (Spanish OEM)", CodePage::Cp437},
    {0x19, "code page 437 (English OEM, Britain)", CodePage::Cp437},
    {0x1A, "code page 850 (English OEM, Britain, secondary)", CodePage::Cp850},
    {0x1B, "code page 437 (English OEM, U.S.)", CodePage::Cp437},
    {0x1C, "code page 863 (French OEM, Canada)", std::nullopt},
    {0x1D, "code page 850 (French OEM, secondary)", CodePage::Cp850},
    {0x1F, "code page 852 (Czech OEM)", CodePage::Cp852},
    {0x22, "code page 852 (Hungarian OEM)", CodePage::Cp852},
    {0x23, "code page 852 (Polish OEM)", CodePage::Cp852},
    {0x24, "code page 860 (Portuguese OEM)", std::nullopt},
    {0x25, "code page 850 (Portuguese OEM, secondary)", CodePage::Cp850},
    {0x26, "code page 866 (Russian OEM)", CodePage::Cp866},
    {0x37, "code page 850 (English OEM, U.S., secondary)", CodePage::Cp850},
    {0x40, "code page 852 (Romanian OEM)", CodePage::Cp852},
    {0x4D, "code page 936 (Chinese GBK, PRC)", std::nullopt},
    {0x4E, "code page 949 (Korean, ANSI/OEM)", std::nullopt},
    {0x4F, "code page 950 (Chinese Big 5, Taiwan)", std::nullopt},
    {0x50, "code page 874 (Thai, ANSI/OEM)", std::nullopt},
    {0x57, "code page 1252 (ANSI)", CodePage::Cp1252},
    {0x58, "code page 1252 (Western European ANSI)", CodePage::Cp1252},
    {0x59, "code page 1252 (Spanish ANSI)", CodePage::Cp1252},
    {0x64, "code page 852 (Eastern European MS-DOS)", CodePage::Cp852},
    {0x65, "code page 866 (Russian MS-DOS)", CodePage::Cp866},
    {0x66, "code page 865 (Nordic MS-DOS)", CodePage::Cp865},
    {0x67, "code page 861 (Icelandic MS-DOS)", std::nullopt},
    {0x68, "Kamenicky (Czech) MS-DOS", std::nullopt},
    {0x69, "Mazovia (Polish) MS-DOS", std::nullopt},
    {0x6A, "code page 737 (Greek MS-DOS, 437G)", std::nullopt},
    {0x6B, "code page 857 (Turkish MS-DOS)", std::nullopt},
    {0x6C, "code page 863 (French-Canadian MS-DOS)", std::nullopt},
    {0x78, "code page 950 (Traditional Chinese Windows)", std::nullopt},
    {0x79, "code page 949 (Korean Windows)", std::nullopt},
    {0x7A, "code page 936 (Simplified Chinese Windows)", std::nullopt},
    {0x7B, "code page 932 (Japanese Windows)", std::nullopt},
    {0x7C, "code page 874 (Thai Windows)", std::nullopt},
    {0x7D, "code page 1255 (Hebrew Windows)", std::nullopt},
    {0x7E, "code page 1256 (Arabic Windows)", std::nullopt},
    {0x86, "code page 737 (Greek OEM)", std::nullopt},
    {0x87, "code page 852 (Slovenian OEM)", CodePage::Cp852},
    {0x88, "code page 857 (Turkish OEM)", std::nullopt},
    {0x96, "Macintosh Cyrillic (Russian Macintosh)", std::nullopt},
    {0x97, "Macintosh Latin 2 (Macintosh EE)", std::nullopt},
    {0x98, "Macintosh Greek (Greek Macintosh)", std::nullopt},
    {0xC8, "code page 1250 (Eastern European Windows)", CodePage::Cp1250},
    {0xC9, "code page 1251 (Russian Windows)", CodePage::Cp1251},
    {0xCA, "code page 1254 (Turkish Windows)", std::nullopt},
    {0xCB, "code page 1253 (Greek Windows)", std::nullopt},
    {0xCC, "code page 1257 (Baltic Windows)", std::nullopt},
    {0xF0, "UTF-8", CodePage::Utf8},
};

// The part of the path before the extension of its file name.
std::string WithoutExtension(const std::string& path) {
  // A dot counts only after the last slash: "/data.v2/TABLE" has its dot in a directory name and
  // comes back whole, while "/data.v2/T.DBF" becomes "/data.v2/T".
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// Only the first letter after the last dot decides: "t.dbf" is lower, "T.DBF" and "T.Dbf" are not.
// The answer merely sets which spelling CpgPathFor tries first, so a wrong guess costs one more
// lookup.
bool HasLowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  return dot != std::string::npos && dot + 1 < path.size() && path[dot + 1] >= 'a' &&
         path[dot + 1] <= 'z';
}

// Gives the whole file or nothing. An empty file is a successful read of an empty string, which
// the caller can tell from a failure.
std::optional<std::string> ReadSmallFile(const platform::Files& files, const std::string& path) {
  std::optional<platform::File> file = files.Open(path, platform::OpenMode::Read);
  if (!file) return std::nullopt;
  const int64_t length = file->Length();
  // Checked before the string is allocated, so a huge file that happens to have the .cpg name
  // costs no memory; a negative length would otherwise turn into an enormous size_t.
  if (length < 0 || length > LongestCpgText) return std::nullopt;
  std::string text(static_cast<size_t>(length), '\0');
  // A short read is a failure too: the rest of the string would still be NUL bytes, and a cut name
  // could be taken for another one.
  if (length > 0 && file->ReadAt(0, text.data(), length) != length) return std::nullopt;
  return text;
}

}  // namespace

// The pointer leads into the constant rows above, so it stays valid for the whole run and nobody
// frees it. Null means that the value has no row, as for 0 or 0x05.
const LanguageDriver* FindLanguageDriver(uint8_t value) {
  for (const LanguageDriver& driver : LanguageDrivers)
    if (driver.value == value) return &driver;
  return nullptr;
}

// Two cases come out empty alike: a value without a row (0x05) and a row whose page is not carried
// (0x13, Shift-JIS). A caller that must tell them apart needs FindLanguageDriver.
std::optional<CodePage> LanguageByteCodePage(uint8_t value) {
  const LanguageDriver* driver = FindLanguageDriver(value);
  return driver ? driver->page : std::nullopt;
}

std::string CpgPathFor(const platform::Files& files, const std::string& tablePath) {
  const std::string base = WithoutExtension(tablePath);
  const bool lower = HasLowerExtension(tablePath);
  // For "T.DBF" this tries "T.CPG", then "T.cpg"; a mixed spelling such as "T.Cpg" is not tried.
  // The path returned is spelled as it was tried.
  for (const char* extension : lower ? std::array{".cpg", ".CPG"} : std::array{".CPG", ".cpg"}) {
    const std::string path = base + extension;
    if (files.Exists(path)) return path;
  }
  return {};
}

TableCodePage FindTableCodePage(const platform::Files& files, const std::string& tablePath,
                                const TableHeader& header) {
  TableCodePage found;
  if (const std::string cpg = CpgPathFor(files, tablePath); !cpg.empty()) {
    const std::optional<std::string> text = ReadSmallFile(files, cpg);
    // A file that could not be read, one that is too long and a text naming no known page all end
    // up as an empty page here, and so take the same way on to the language byte.
    if (const std::optional<CodePage> page =
            text ? platform::CodePageFromText(*text) : std::nullopt) {
      found.page = *page;
      found.source = TableCodePage::Source::CpgFile;
      return found;
    }
    // Noted without returning: the language byte may still supply the page, and the warning then
    // names that page as the one in use.
    found.unknownCpgPath = cpg;
  }
  const uint8_t language = header.bytes[LanguageDriverOffset];
  if (const std::optional<CodePage> page = LanguageByteCodePage(language)) {
    found.page = *page;
    found.source = TableCodePage::Source::LanguageByte;
  } else {
    // Set for every nonzero byte that gave no page, so 0x13 counts as unknown here although it has
    // a row. Page and source keep their defaults, CP437 and Default.
    found.unknownLanguageByte = language != 0;
  }
  return found;
}

std::string CodePageSuffix(CodePage page) {
  // The space belongs to the suffix, so a caller can append the result to its text without testing
  // for CP437 first.
  return page == CodePage::Cp437 ? std::string() : " " + platform::CodePageName(page);
}

// Expects the header that FindTableCodePage was given, since the byte's value is read from it
// again. When both the .cpg file and the byte failed, only the file is reported, with CP437 as the
// page in use.
std::string CodePageWarning(const TableCodePage& found, const TableHeader& header) {
  std::string text;
  if (!found.unknownCpgPath.empty())
    text = "Unknown Code Page In: " + found.unknownCpgPath + ", Using " +
           platform::CodePageName(found.page);
  else if (found.unknownLanguageByte) {
    // Two hex digits and the closing NUL fit with room to spare; a byte of 0x05 reads "Language
    // Byte 05h Unknown".
    char value[8];
    std::snprintf(value, sizeof value, "%02X", header.bytes[LanguageDriverOffset]);
    text = std::string("Language Byte ") + value + "h Unknown";
  }
  return text;
}

}  // namespace tabulon::dbf
