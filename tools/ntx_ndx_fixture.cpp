// Writes real NTX and NDX index files with the platform's xbase library, for tests.
//
//   ntx_ndx_fixture [--keys] [--unique] TABLE INDEX EXPRESSION [INDEX EXPRESSION ...]
//
// TABLE is an existing table (written by another tool: tables this library creates on
// 64-bit machines get zero field lengths). Each INDEX is created, its kind chosen by its
// extension, with the key EXPRESSION; the library lays out the header as its own writer
// does. Without --keys no key is added: re-indexing reads past the table in the 64-bit
// build. With --keys every record's key is added by the library's own reindex, which
// works only in its 32-bit build (g++ -m32 against the i386 packages).
#include <xbase64/xbase64.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[text.size() - n + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool keys = false;
  xbShort unique = XB_NOT_UNIQUE;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (std::strcmp(argv[first], "--keys") == 0) {
      keys = true;
    } else if (std::strcmp(argv[first], "--unique") == 0) {
      unique = XB_UNIQUE;
    } else {
      break;
    }
  }
  if (argc - first < 3 || (argc - first) % 2 != 1) {
    std::fprintf(stderr,
                 "usage: %s [--keys] [--unique] TABLE INDEX EXPRESSION [INDEX EXPRESSION ...]\n",
                 argv[0]);
    return 2;
  }
  xbXBase base;
  xbDbf table(&base);
  if (xbShort rc = table.OpenDatabase(argv[first]); rc != XB_NO_ERROR) {
    std::fprintf(stderr, "cannot open %s: %d\n", argv[first], rc);
    return 1;
  }
  table.GetFirstRecord();
  int status = 0;
  for (int i = first + 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    std::unique_ptr<xbIndex> index;
    if (EndsWith(name, ".NTX")) {
      index = std::make_unique<xbNtx>(&table);
    } else if (EndsWith(name, ".NDX")) {
      index = std::make_unique<xbNdx>(&table);
    } else {
      std::fprintf(stderr, "%s: neither .NTX nor .NDX\n", argv[i]);
      status = 1;
      continue;
    }
    if (xbShort rc = index->CreateIndex(argv[i], argv[i + 1], unique, XB_OVERLAY);
        rc != XB_NO_ERROR) {
      std::fprintf(stderr, "cannot create %s with key %s: %d\n", argv[i], argv[i + 1], rc);
      status = 1;
      continue;
    }
    if (keys) {
      if (xbShort rc = index->ReIndex(); rc != XB_NO_ERROR) {
        std::fprintf(stderr, "cannot add the keys of %s to %s: %d\n", argv[first], argv[i], rc);
        status = 1;
      }
    }
    index->CloseIndex();
  }
  table.CloseDatabase();
  return status;
}
