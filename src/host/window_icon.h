// The application's default window icon: 32 x 32 pixels, RGBA, 8 bits a channel.
#pragma once

#include <cstdint>
#include <span>

namespace zelvo::host {

struct WindowIcon {
  std::span<const uint8_t> rgba;  // 4,096 bytes, rows top down
  int width;
  int height;
};

WindowIcon default_window_icon();

}  // namespace zelvo::host
