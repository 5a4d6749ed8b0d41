/*
 * Computes the icon at compile time and hands out a view of that constant, so nothing is allocated
 * or freed.
 */
#include "host/window_icon.h"

#include <array>

namespace zelvo::host {

namespace {

constexpr int kSide = 32;

// A blue field (rows 5..27, columns 1..30) inside a darker frame; every pixel opaque.
constexpr std::array<uint8_t, kSide * kSide * 4> make_icon() {
  std::array<uint8_t, kSide * kSide * 4> px{};
  for (int row = 0; row < kSide; ++row) {
    for (int col = 0; col < kSide; ++col) {
      bool inner = row >= 5 && row <= 27 && col >= 1 && col <= 30;
      // Four bytes a pixel: row 5, column 1 starts at (5 * 32 + 1) * 4 = 644.
      size_t i = static_cast<size_t>(row * kSide + col) * 4;
      px[i] = inner ? 15 : 40;
      px[i + 1] = inner ? 148 : 100;
      px[i + 2] = inner ? 210 : 180;
      px[i + 3] = 255;
    }
  }
  return px;
}

// Static storage keeps every returned span valid.
constexpr std::array<uint8_t, kSide* kSide* 4> kIcon = make_icon();

}  // namespace

WindowIcon default_window_icon() {
  return {kIcon, kSide, kSide};
}

}  // namespace zelvo::host
