/*
 * Puts up the tray icon, acts on its menu and changes its tooltip. The menu callback passes the
 * chosen id to on_tray_menu_event, which shows the main window, emits an event or asks the host to
 * exit; the tooltip commands both end in set_tooltip.
 */
#include "commands/tray_commands.h"

#include <fmt/format.h>

#include "commands/window_commands.h"

namespace zelvo::commands {

namespace {

using host::Host;

Result<nlohmann::json> set_tooltip(Host& host, const std::string& text) {
  host::Tray* tray = host.tray(kMainTray);
  // Without a tray the command still succeeds and answers null.
  if (!tray) return nlohmann::json();
  ZELVO_RETURN_IF_ERROR(tray->set_tooltip(text));
  return nlohmann::json();
}

}  // namespace

std::string unread_tooltip(uint32_t count) {
  if (count == 0) return "zelvo-all";
  return fmt::format("zelvo-all \xE2\x80\x94 {} unread", count);
}

void on_tray_menu_event(Host& host, const std::string& item_id) {
  if (item_id == "tray_open") {
    show_main_window(host);
  } else if (item_id == "tray_compose" || item_id == "tray_settings") {
    show_main_window(host);
    // The menu id doubles as the event name, so a listener has to use these exact strings.
    host.emit(item_id, nullptr);
  } else if (item_id == "tray_quit") {
    host.request_exit(0);
  }
}

Status build_main_tray(Host& host) {
  // The icon is dereferenced below, so a missing one has to end the build here.
  if (!host.context().default_window_icon) return err("missing default window icon");
  host::TrayOptions options;
  options.id = kMainTray;
  options.icon = *host.context().default_window_icon;
  options.tooltip = "zelvo-all";
  // The ids have to match the branches of on_tray_menu_event; one it does not know, like the empty
  // one, does nothing.
  options.menu = {{"tray_open", "Open zelvo-all"},
                  {"tray_compose", "Compose new mail"},
                  {"tray_settings", "Settings"},
                  {"", ""},
                  {"tray_quit", "Quit"}};
  options.on_menu = [&host](const std::string& id) { on_tray_menu_event(host, id); };
  return host.create_tray(std::move(options));
}

void register_tray_commands(app::CommandTable& table, Host& host) {
  table.add("tray_set_unread_count", app::Mode::kSync,
            [&host](app::CommandContext& c) -> Result<nlohmann::json> {
              ZELVO_ASSIGN_OR_RETURN(uint32_t count, c.args.u32("count"));
              return set_tooltip(host, unread_tooltip(count));
            });
  table.add("tray_set_tooltip", app::Mode::kSync,
            [&host](app::CommandContext& c) -> Result<nlohmann::json> {
              ZELVO_ASSIGN_OR_RETURN(std::string text, c.args.text("text"));
              return set_tooltip(host, text);
            });
}

}  // namespace zelvo::commands
