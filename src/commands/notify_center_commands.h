// The notification-center window (label "notify_center") at the bottom right of its monitor, and
// its seven commands: open, push, dismiss, clear, resize, hide and activate.
#pragma once

#include "main/dispatcher.h"
#include "platform/host/host.h"
#include "platform/host/window.h"

namespace zelvo::commands {

inline constexpr const char* kNotifyWindow = "notify_center";
inline constexpr double kNotifyWidth = 380;
inline constexpr double kNotifyDefaultHeight = 90;
inline constexpr double kNotifyMinHeight = 60;
inline constexpr double kNotifyMaxHeight = 600;
inline constexpr double kNotifyRightMargin = 16;
inline constexpr double kNotifyBottomMargin = 16 + 40;

// The window's logical top-left corner for a window of `height` on `monitor`.
std::pair<double, double> notify_center_position(const platform::host::Monitor& monitor,
                                                 double height);

// Main thread: creates the window when missing (placed, then shown), else brings it back.
Status notify_center_ensure_window(platform::host::Host& host);
// Main thread: places the window for `height` on its monitor, else the primary, else the first.
void notify_center_reposition(platform::host::Host& host, double height);

void register_notify_center_commands(app::CommandTable& table, platform::host::Host& host);

}  // namespace zelvo::commands
