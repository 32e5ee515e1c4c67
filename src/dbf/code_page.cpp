#include "dbf/code_page.h"

#include <array>
#include <cstdio>

#include "platform/text.h"

namespace tabulon::dbf {

namespace {

using platform::CodePage;

// A .cpg file holds one short name; anything longer is not one.
constexpr int64_t LongestCpgText = 64;

struct LanguageValue {
  uint8_t value;
  CodePage page;
};

// Byte 29 as the dBASE, FoxPro and Visual FoxPro writers set it: the DOS values per
// country (437 and its "secondary" 850 variants), the Eastern European and Russian DOS
// values, and the Windows ANSI ones.
constexpr LanguageValue LanguageValues[] = {
    {0x01, CodePage::Cp437},  {0x09, CodePage::Cp437},  {0x0B, CodePage::Cp437},
    {0x0D, CodePage::Cp437},  {0x0F, CodePage::Cp437},  {0x11, CodePage::Cp437},
    {0x15, CodePage::Cp437},  {0x18, CodePage::Cp437},  {0x19, CodePage::Cp437},
    {0x1B, CodePage::Cp437},  {0x02, CodePage::Cp850},  {0x0A, CodePage::Cp850},
    {0x0E, CodePage::Cp850},  {0x10, CodePage::Cp850},  {0x12, CodePage::Cp850},
    {0x14, CodePage::Cp850},  {0x16, CodePage::Cp850},  {0x1A, CodePage::Cp850},
    {0x1D, CodePage::Cp850},  {0x25, CodePage::Cp850},  {0x37, CodePage::Cp850},
    {0x1F, CodePage::Cp852},  {0x22, CodePage::Cp852},  {0x23, CodePage::Cp852},
    {0x40, CodePage::Cp852},  {0x64, CodePage::Cp852},  {0x08, CodePage::Cp865},
    {0x17, CodePage::Cp865},  {0x66, CodePage::Cp865},  {0x26, CodePage::Cp866},
    {0x65, CodePage::Cp866},  {0xC8, CodePage::Cp1250}, {0xC9, CodePage::Cp1251},
    {0x03, CodePage::Cp1252}, {0x57, CodePage::Cp1252}, {0x58, CodePage::Cp1252},
    {0x59, CodePage::Cp1252},
};

// The part of the path before the extension of its file name.
std::string WithoutExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

bool HasLowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  return dot != std::string::npos && dot + 1 < path.size() && path[dot + 1] >= 'a' &&
         path[dot + 1] <= 'z';
}

std::optional<std::string> ReadSmallFile(const platform::Files& files, const std::string& path) {
  std::optional<platform::File> file = files.Open(path, platform::OpenMode::Read);
  if (!file) return std::nullopt;
  const int64_t length = file->Length();
  if (length < 0 || length > LongestCpgText) return std::nullopt;
  std::string text(static_cast<size_t>(length), '\0');
  if (length > 0 && file->ReadAt(0, text.data(), length) != length) return std::nullopt;
  return text;
}

}  // namespace

std::optional<CodePage> LanguageByteCodePage(uint8_t value) {
  for (const LanguageValue& v : LanguageValues)
    if (v.value == value) return v.page;
  return std::nullopt;
}

std::string CpgPathFor(const platform::Files& files, const std::string& tablePath) {
  const std::string base = WithoutExtension(tablePath);
  const bool lower = HasLowerExtension(tablePath);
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
    if (const std::optional<CodePage> page =
            text ? platform::CodePageFromText(*text) : std::nullopt) {
      found.page = *page;
      found.source = TableCodePage::Source::CpgFile;
      return found;
    }
    found.unknownCpgPath = cpg;
  }
  const uint8_t language = header.bytes[LanguageDriverOffset];
  if (const std::optional<CodePage> page = LanguageByteCodePage(language)) {
    found.page = *page;
    found.source = TableCodePage::Source::LanguageByte;
  } else {
    found.unknownLanguageByte = language != 0;
  }
  return found;
}

std::string CodePageSuffix(CodePage page) {
  return page == CodePage::Cp437 ? std::string() : " " + platform::CodePageName(page);
}

std::string CodePageWarning(const TableCodePage& found, const TableHeader& header) {
  std::string text;
  if (!found.unknownCpgPath.empty())
    text = "Unknown Code Page In: " + found.unknownCpgPath + ", Using " +
           platform::CodePageName(found.page);
  else if (found.unknownLanguageByte) {
    char value[8];
    std::snprintf(value, sizeof value, "%02X", header.bytes[LanguageDriverOffset]);
    text = std::string("Language Byte ") + value + "h Unknown";
  }
  return text;
}

}  // namespace tabulon::dbf
