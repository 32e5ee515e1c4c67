#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The words the findings' texts are made of.
namespace tabulon::check {

// "0x1A"
std::string Hex(uint8_t byte);
std::string Number(int64_t n);
// "1st", "2nd", "11th", with "a" or "an" before it as it is spoken: "an 11th", "a 12th".
std::string WithOrdinal(int64_t n);
// "1 record", "2 records"
std::string Plural(int64_t n, std::string_view one, std::string_view many);
// "3, 7, 9", and ", ..." after them when total is more
std::string RecordList(const std::vector<int64_t>& records, int64_t total);
// The file's name as findings name a table or a file beside it.
std::string NameOf(const std::string& path);
// The directory part of the path with its "/", or empty.
std::string DirectoryOf(const std::string& path);

}  // namespace tabulon::check
