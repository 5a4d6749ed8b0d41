// The tray icon "main-tray" with its menu (open, compose, settings, quit), and the commands that
// set its tooltip: tray_set_unread_count and tray_set_tooltip.
#pragma once

#include <cstdint>
#include <string>

#include "app/dispatcher.h"
#include "host/host.h"

namespace zelvo::commands {

inline constexpr const char* kMainTray = "main-tray";

// "zelvo-all" for no unread message, else "zelvo-all — <n> unread".
std::string unread_tooltip(uint32_t count);

// Builds the tray icon and its menu; main thread, once, after the main window exists.
Status build_main_tray(host::Host& host);

// What choosing a tray menu item does.
void on_tray_menu_event(host::Host& host, const std::string& item_id);

void register_tray_commands(app::CommandTable& table, host::Host& host);

}  // namespace zelvo::commands
