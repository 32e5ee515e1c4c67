/*
 * Has a Python library read a table and returns the printed records, as an independent check on
 * the table's content. A small script passed on the command line serves both libraries and brings
 * their values to one text form. A library that is absent is told apart from one that fails on the
 * table.
 */
#include "support/peer_readers.h"

#include <filesystem>
#include <vector>

#include "support/child_process.h"

namespace tabulon::testing {

namespace {

// With -c, sys.argv[0] is "-c", so the reader and the path come next. dbfread iterates over active
// records only, while dbf also yields deleted ones, which need the test.
const char* Script = R"(
import sys
reader, path = sys.argv[1], sys.argv[2]
def show(v):
    if isinstance(v, (bytes, bytearray)):
        return 'x:' + bytes(v).hex()
    if isinstance(v, str):
        return v.rstrip()
    return repr(v)
if reader == 'dbfread':
    import dbfread
    for r in dbfread.DBF(path, encoding='cp437'):
        print('|'.join(show(v) for v in r.values()))
else:
    import dbf
    t = dbf.Table(path, codepage='cp437')
    t.open(dbf.READ_ONLY)
    for r in t:
        if not dbf.is_deleted(r):
            print('|'.join(show(v) for v in r))
    t.close()
)";

const char* Python = "/usr/bin/python3";

}  // namespace

const char* PeerName(PeerReader reader) {
  return reader == PeerReader::Dbfread ? "dbfread" : "python3-dbf";
}

PeerRead ReadWithPeer(PeerReader reader, const std::string& tablePath) {
  PeerRead read;
  const char* package = reader == PeerReader::Dbfread ? "/usr/lib/python3/dist-packages/dbfread"
                                                      : "/usr/lib/python3/dist-packages/dbf";
  if (!std::filesystem::exists(Python) || !std::filesystem::exists(package)) {
    // ok stays false and lines empty here, so callers should look at missing first.
    read.missing = std::string(PeerName(reader)) + " is not installed (" + package + ")";
    return read;
  }
  const ChildRun run = RunChild(
      {Python, "-c", Script, reader == PeerReader::Dbfread ? "dbfread" : "dbf", tablePath});
  read.ok = run.status == 0;
  read.lines = read.ok ? run.out : Describe(run);
  return read;
}

}  // namespace tabulon::testing
