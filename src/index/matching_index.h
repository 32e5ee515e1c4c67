#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.h"
#include "platform/files.h"

namespace tabulon::index {

// True when the key is made only of this table's field names: every non-empty term
// between "+" signs, stripped of what precedes its last "(" and follows its first ")",
// equals a field's name byte for byte, or the field's long name (longNames[i], from a
// database container) in capitals. A key without any term is false.
bool KeyUsesTableFields(const dbf::Table& table, std::string_view expression,
                        const std::vector<std::string>& longNames = {});

// True when the key belongs to this table: its fields by KeyUsesTableFields, or an
// expression the key evaluator reads over the table's fields (STR(PRICE,10,2)+NAME).
// What checks, watches and rebuilds an index goes by this; the Structure screen's
// matching keeps the plain rule above.
bool KeyOfTable(const dbf::Table& table, std::string_view expression,
                const std::vector<std::string>& longNames = {});

// Marks every field whose name, or long name in capitals, occurs in the key (a plain
// substring test: NAME is marked by a key LASTNAME too); true when one was marked.
bool MarkKeyFields(dbf::Table& table, std::string_view key,
                   const std::vector<std::string>& longNames = {});

// The index file pattern: a three-letter extension ending in X.
inline constexpr const char* IndexFilePattern = "*.??X";
inline constexpr size_t MaxCandidates = 10;

// The names of the directory's files that match the pattern, in directory order.
std::vector<std::string> IndexFilesIn(const platform::Files& files, const std::string& directory,
                                      const std::string& pattern);

// The index files named like the table: ORDERS*.??X for ORDERS.DBF, else ORDER*.??X and so
// on down to one letter, never the bare pattern; at most 10, in ascending byte order.
std::vector<std::string> CandidateIndexFiles(const platform::Files& files,
                                             const std::string& directory,
                                             const std::string& tableFileName);

// The index files beside a table that are its own: those named like it, less those named
// after another table of the directory (ORD.NTX beside ORDERS.DBF and ORD.DBF is ORD's).
std::vector<std::string> OwnIndexFiles(const platform::Files& files, const std::string& directory,
                                       const std::string& tableFileName);

// An index line of the Structure screen: ">" and the name, padded with blanks to 13.
std::string PaddedIndexLine(const std::string& name);

}  // namespace tabulon::index
