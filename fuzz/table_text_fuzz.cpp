// Any bytes as table text in every code page: put into the grid at any place, cut at any
// length, and read back as text; and as the text of a .cpg file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cell_grid.h"
#include "platform/code_pages.h"
#include "ui/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabulon;
  if (size < 3) return 0;
  // byte 0: where it starts, byte 1: how much of it is shown
  const int start = data[0] * 8;
  const size_t shown = data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  // the text runs on from row to row; the rows it reaches are read back, the others
  // hold nothing this input wrote
  const int firstRow = start / platform::GridColumns + 1;
  const int lastRow = std::min(
      platform::GridRows,
      (start + static_cast<int>(std::min(shown, bytes.size()))) / platform::GridColumns + 1);
  platform::CellGrid grid;
  ui::Screen screen(grid, ui::ColourSetFor(false));
  for (platform::CodePage page : platform::CodePages()) {
    screen.PutTableText(bytes, shown, firstRow, start % platform::GridColumns + 1, 31, page);
    for (int row = firstRow; row <= lastRow; ++row) (void)grid.RowText(row);
    (void)platform::TableTextToUtf8(bytes, page);
    (void)platform::FromUtf8(bytes, page);
    (void)platform::DecodeTableText(bytes, page);
      }
  (void)platform::CodePageFromText(bytes);
  return 0;
}
