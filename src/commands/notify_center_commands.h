// The notification-center window (label "notify_center") at the bottom right of its monitor, and
// its seven commands: open, push, dismiss, clear, resize, hide and activate.
#pragma once

#include "app/dispatcher.h"
#include "host/host.h"
#include "host/window.h"

namespace zelvo::commands {

inline constexpr const char* kNotifyWindow = "notify_center";
inline constexpr double kNotifyWidth = 380;
inline constexpr double kNotifyDefaultHeight = 90;
inline constexpr double kNotifyMinHeight = 60;
inline constexpr double kNotifyMaxHeight = 600;
inline constexpr double kNotifyRightMargin = 16;
inline constexpr double kNotifyBottomMargin = 16 + 40;

// The window's logical top-left corner for a window of `height` on `monitor`.
std::pair<double, double> notify_center_position(const host::Monitor& monitor, double height);

// Main thread: creates the window when missing (placed, then shown), else brings it back.
Status notify_center_ensure_window(host::Host& host);
// Main thread: places the window for `height` on its monitor, else the primary, else the first.
void notify_center_reposition(host::Host& host, double height);

void register_notify_center_commands(app::CommandTable& table, host::Host& host);

}  // namespace zelvo::commands
