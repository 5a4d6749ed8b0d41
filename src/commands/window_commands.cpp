/*
 * Hides, shows and raises the main window for the page and for other callers. The window is looked
 * up by label each time, and a missing window is skipped without an error. A focus request also
 * puts it on top, and a one-shot GLib timer takes that back.
 */
#include "commands/window_commands.h"

#include <glib.h>

namespace zelvo::commands {

namespace {

using host::Host;
using host::Window;

// How long a focus request keeps the main window above the others.
constexpr guint kAlwaysOnTopMs = 600;

Result<nlohmann::json> window_hide(Host& host) {
  if (Window* w = host.window(kMainWindow)) w->hide();
  return nlohmann::json();
}

Result<nlohmann::json> window_show_and_focus(Host& host) {
  show_main_window(host);
  return nlohmann::json();
}

// Ends the always-on-top state of a focus request; the window is looked up again, since it may
// have gone in the meantime.
void release_always_on_top_later(Host& host) {
  // The timer fires once, since the callback returns G_SOURCE_REMOVE. It carries the host as a
  // bare pointer, so the host has to outlive the 600 ms wait.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kAlwaysOnTopMs,
      [](gpointer data) -> gboolean {
        if (Window* w = static_cast<Host*>(data)->window(kMainWindow)) w->set_always_on_top(false);
        return G_SOURCE_REMOVE;
      },
      &host, nullptr);
}

Result<nlohmann::json> window_pop(Host& host, app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string mode, c.args.text("mode"));
  Window* w = host.window(kMainWindow);
  if (!w) return nlohmann::json();
  // A window that is already visible and focused is left alone, whatever the mode.
  if (w->is_visible() && w->is_focused()) return nlohmann::json();
  w->show();
  w->unminimize();
  // A mode other than these two stops at showing the window.
  if (mode == "focus") {
    w->set_focus();
    w->set_always_on_top(true);
    release_always_on_top_later(host);
  } else if (mode == "attention") {
    w->request_user_attention();
  }
  return nlohmann::json();
}

}  // namespace

void show_main_window(Host& host) {
  Window* w = host.window(kMainWindow);
  if (!w) return;
  w->show();
  w->unminimize();
  w->set_focus();
}

void register_window_commands(app::CommandTable& table, Host& host) {
  table.add("window_hide", app::Mode::kSync,
            [&host](app::CommandContext&) { return window_hide(host); });
  table.add("window_show_and_focus", app::Mode::kSync,
            [&host](app::CommandContext&) { return window_show_and_focus(host); });
  table.add("window_pop", app::Mode::kSync,
            [&host](app::CommandContext& c) { return window_pop(host, c); });
}

}  // namespace zelvo::commands
