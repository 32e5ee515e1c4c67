#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "support/key_script.h"
#include "support/screen_text.h"
#include "ui/ui.h"

namespace tabulon::ui::testing {

// The console kit over the platform's doubles: the in-memory grid, a scripted keyboard
// and the fake clock (its time of day is 12:00:00 until a timed message moves it on).
struct Rig {
  explicit Rig(std::vector<int> keys = {}, bool monochrome = false)
      : console(std::move(keys), monochrome), ui(console, clock) {}

  platform::CellGrid& grid() { return console.grid(); }
  std::string Row(int row) const { return console.grid().RowText(row); }
  // The decoded characters of `count` cells of a row from column col.
  std::string Cells(int row, int col, int count) const {
    return tabulon::testing::CellText(console.grid(), row, col, count);
  }
  uint8_t Attr(int row, int col) const { return console.grid().Attr(row, col); }
  // The attributes of `count` cells of a row from column col.
  std::vector<int> Attrs(int row, int col, int count) const {
    std::vector<int> attrs;
    for (int c = col; c < col + count; ++c) attrs.push_back(Attr(row, c));
    return attrs;
  }

  // Gives every cell its own character and attribute, so that a cell a pop-up fails to
  // put back shows.
  void FillPattern() {
    for (int row = 1; row <= platform::GridRows; ++row)
      for (int col = 1; col <= platform::GridColumns; ++col)
        grid().Set(row, col, static_cast<uint8_t>('a' + (row * 7 + col) % 26),
                   static_cast<uint8_t>((row * 13 + col) % 256));
  }
  std::array<uint8_t, platform::GridBytes> Snapshot() const { return console.grid().bytes(); }

  platform::HeadlessConsole console;
  platform::FakeClock clock;
  Ui ui;
};

}  // namespace tabulon::ui::testing
