#pragma once

#include <string>

namespace tabulon::testing {

// Other programs' readers of tables, from Debian packages: dbfread and python3-dbf, run by
// /usr/bin/python3. Each gives one line per active record, the values joined by "|": text
// with trailing blanks removed, bytes (a memo of bytes, or a C field the reader takes for
// binary) as "x:" and their hexadecimal, anything else as Python writes it.
enum class PeerReader { Dbfread, PythonDbf };
const char* PeerName(PeerReader reader);

struct PeerRead {
  std::string missing;  // why the reader cannot run here; empty when it ran
  bool ok = false;      // it read the table without an error
  std::string lines;    // the records, or the error it gave
};
PeerRead ReadWithPeer(PeerReader reader, const std::string& tablePath);

}  // namespace tabulon::testing
