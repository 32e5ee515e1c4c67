/*
 * Turns a finished TableReport into output, as lines of text or as one JSON object, and adds
 * reports up for the closing summary line. Names and finding texts pass through ShownPath or
 * JsonString on the way out, so a control character in a file name cannot break a line or a
 * literal. JsonLine and Summary::Count rank a table's states alike, unreadable first, then errors,
 * then warnings; a change to one needs the same change in the other.
 */
#include "check/report.h"

namespace tabulon::check {

namespace {

std::string HexEscape(uint8_t byte, const char* prefix) {
  constexpr const char* Digits = "0123456789abcdef";
  return std::string(prefix) + Digits[byte >> 4] + Digits[byte & 15];
}

// The length of the UTF-8 sequence at text[i], or 0 when the bytes there are not one.
size_t Utf8Length(std::string_view text, size_t i) {
  // char may be signed, and a negative value would fail the range tests below.
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  size_t length = 0;
  uint32_t lowest = 0;
  // 0xC0 and 0xC1 could start nothing but overlong forms, and leads above 0xF4 nothing but codes
  // past 0x10FFFF. ASCII gives 0 as well, so JsonString handles it before calling.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for two, three or four bytes.
  // C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
  uint32_t code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  // Overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates and codes past the end of
  // Unicode are refused although their bytes have the right shape.
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::string JsonNumbers(const std::vector<int64_t>& numbers) {
  std::string text = "[";
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += ",";
    text += std::to_string(numbers[i]);
  }
  return text + "]";
}

}  // namespace

std::string ShownPath(std::string_view path) {
  std::string shown;
  for (char c : path) {
    const auto byte = static_cast<uint8_t>(c);
    // The backslash is escaped too, or a name holding the four characters \x0a would look the same
    // as one holding a line feed.
    if (byte < 0x20 || byte == 0x7F || c == '\\')
      shown += HexEscape(byte, "\\x");
    else
      shown += c;
  }
  return shown;
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      json += HexEscape(byte, "\\u00");
    } else if (byte < 0x80) {
      json += c;
    } else if (const size_t length = Utf8Length(text, i)) {
      json.append(text.substr(i, length));
      // The sequence was copied whole; stepping a single byte would meet its continuation bytes
      // and escape them one by one.
      i += length;
      continue;
    } else {
      json += HexEscape(byte, "\\u00");
    }
    ++i;
  }
  return json + "\"";
}

std::string TextLines(const TableReport& report) {
  const std::string name = ShownPath(report.path);
  std::string lines;
  for (const Finding& finding : report.findings) {
    lines += name + ": " + LevelName(finding.level) + " " + finding.code + ": " +
             ShownPath(finding.text) + "\n";
  }
  // A table can have findings and still be unreadable, when a later read failed; the reason then
  // follows them.
  if (!report.unreadable.empty())
    lines += name + ": unreadable: " + ShownPath(report.unreadable) + "\n";
  else if (report.findings.empty())
    lines += name + ": clean\n";
  return lines;
}

std::string JsonLine(const TableReport& report, std::string_view fixJson,
                     std::string_view tailFixJson) {
  std::string json = "{\"path\":" + JsonString(report.path);
  // A finding that is neither error nor warning leaves the status at "clean", while TextLines
  // prints clean for a table without findings.
  const char* status = !report.unreadable.empty()   ? "unreadable"
                       : report.Has(Level::Error)   ? "errors"
                       : report.Has(Level::Warning) ? "warnings"
                                                    : "clean";
  json += ",\"status\":\"" + std::string(status) + "\"";
  if (!report.unreadable.empty()) json += ",\"unreadable\":" + JsonString(report.unreadable);
  json += ",\"file_size\":" + std::to_string(report.fileSize);
  if (report.headerRead) {
    const dbf::TableHeader& header = report.header;
    json += ",\"version\":" + std::to_string(header.version());
    json += ",\"version_meaning\":" + JsonString(VersionMeaning(header.version()));
    json += ",\"record_count\":" + std::to_string(header.recordCount());
    json += ",\"header_length\":" + std::to_string(header.headerLength());
    json += ",\"record_length\":" + std::to_string(header.recordLength());
    json += ",\"language_driver\":" + std::to_string(header.bytes[dbf::LanguageDriverOffset]);
  }
  json += ",\"fields\":[";
  for (size_t i = 0; i < report.fields.size(); ++i) {
    const FieldSummary& field = report.fields[i];
    if (i > 0) json += ",";
    json += "{\"name\":" + JsonString(field.name) +
            ",\"type\":" + JsonString(std::string(1, static_cast<char>(field.type))) +
            ",\"length\":" + std::to_string(field.length) +
            ",\"decimals\":" + std::to_string(field.decimals) +
            ",\"record_offset\":" + std::to_string(field.recordOffset) + "}";
  }
  json += "],\"findings\":[";
  for (size_t i = 0; i < report.findings.size(); ++i) {
    const Finding& finding = report.findings[i];
    if (i > 0) json += ",";
    json += "{\"code\":" + JsonString(finding.code) + ",\"level\":\"" + LevelName(finding.level) +
            "\",\"text\":" + JsonString(finding.text) +
            ",\"records\":" + JsonNumbers(finding.records) +
            ",\"offsets\":" + JsonNumbers(finding.offsets) + "}";
  }
  json += "]";
  // Both fixes are inserted as they come, so the caller must pass finished JSON values.
  if (!fixJson.empty()) json += ",\"count_fix\":" + std::string(fixJson);
  if (!tailFixJson.empty()) json += ",\"tail_fix\":" + std::string(tailFixJson);
  return json + "}\n";
}

// Each report lands in exactly one of the four classes, so they add up to checked.
void Summary::Count(const TableReport& report) {
  ++checked;
  if (!report.unreadable.empty())
    ++unreadable;
  else if (report.Has(Level::Error))
    ++withErrors;
  else if (report.Has(Level::Warning))
    ++withWarnings;
  else
    ++clean;
}

std::string Summary::Line() const {
  return std::to_string(checked) + (checked == 1 ? " table" : " tables") +
         " checked: " + std::to_string(clean) + " clean, " + std::to_string(withWarnings) +
         " with warnings, " + std::to_string(withErrors) + " with errors, " +
         std::to_string(unreadable) + " unreadable\n";
}

}  // namespace tabulon::check
