/*
 * Keeps one small borderless window for notifications and turns page commands into window calls
 * and events. Open and push are async commands and enter the main thread through run_on_main to
 * create or restore the window; the others are registered as sync and use the host directly. To
 * place the window on screen, a height is chosen, then notify_center_reposition finds a monitor
 * and sets the corner. Hiding keeps the window, so a later open or push revives it.
 */
#include "commands/notify_center_commands.h"

#include <algorithm>
#include <cstdio>

#include "commands/window_commands.h"
#include "host/main_thread.h"
#include "records/notify_item.h"

namespace zelvo::commands {

namespace {

using host::Host;
using host::Monitor;
using host::Window;

void report(const char* line) {
  std::fprintf(stderr, "[notify_center] %s\n", line);
}

Result<nlohmann::json> null_or(Status s) {
  if (!s.ok()) return std::move(s).take_error();
  return nlohmann::json();
}

// The item is checked before the window is touched, so a malformed one opens nothing. The event
// carries the parsed record turned back into JSON, not the page's own value.
Result<nlohmann::json> push(Host& host, app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(nlohmann::json value, c.args.value("item"));
  auto item = records::notify_item_from_value(value);
  if (!item.ok()) return c.args.invalid("item", item.error());
  ZELVO_RETURN_IF_ERROR(host::run_on_main([&host] { return notify_center_ensure_window(host); }));
  // Sent at once: a window that is still loading gets it when its page listens.
  host.emit_json("notify_center_push", records::notify_item_to_json(*item));
  return nlohmann::json();
}

Result<nlohmann::json> resize(Host& host, app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(double height, c.args.f64("height"));
  Window* w = host.window(kNotifyWindow);
  if (!w) return nlohmann::json();
  // A request of 1000 becomes 600 and one of 20 becomes 60. The clamped height also drives the
  // placement, so the bottom edge stays where it was.
  height = std::clamp(height, kNotifyMinHeight, kNotifyMaxHeight);
  ZELVO_RETURN_IF_ERROR(w->set_inner_size(kNotifyWidth, height));
  notify_center_reposition(host, height);
  return nlohmann::json();
}

Result<nlohmann::json> hide(Host& host) {
  if (Window* w = host.window(kNotifyWindow)) {
    w->hide();
    // notify_center_ensure_window undoes these steps by unminimizing, showing and placing the
    // window again.
    w->set_position(-10000, -10000);
    w->minimize();
    report("hide invoked (hide + offscreen + minimize)");
  }
  return nlohmann::json();
}

Result<nlohmann::json> activate(Host& host, app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string route, c.args.text("route"));
  show_main_window(host);
  host.emit("notify_navigate", route);
  return nlohmann::json();
}

}  // namespace

// Physical pixels are divided by the scale before the logical margins come off. A 3840x2160
// monitor at 0,0 with scale 2 is 1920x1080 logical; a height of 90 gives left 1920 - 380 - 16 =
// 1524 and top 1080 - 90 - 56 = 934.
std::pair<double, double> notify_center_position(const Monitor& m, double height) {
  double left = m.x / m.scale + m.width / m.scale - kNotifyWidth - kNotifyRightMargin;
  double top = m.y / m.scale + m.height / m.scale - height - kNotifyBottomMargin;
  return {left, top};
}

void notify_center_reposition(Host& host, double height) {
  Window* w = host.window(kNotifyWindow);
  if (!w) return;
  // A window that hide has parked off screen may have no current monitor, which is where the
  // fallbacks come in.
  std::optional<Monitor> monitor = w->current_monitor();
  if (!monitor) {
    report("reposition fallback: current_monitor None \xE2\x86\x92 primary_monitor");
    monitor = host::primary_monitor();
  }
  if (!monitor) {
    report("reposition fallback: primary_monitor None \xE2\x86\x92 first available");
    std::vector<Monitor> all = host::available_monitors();
    if (!all.empty()) monitor = all.front();
  }
  if (!monitor) {
    report("reposition: no monitors available, leaving window at last known position");
    return;
  }
  auto [left, top] = notify_center_position(*monitor, height);
  w->set_position(left, top);
}

Status notify_center_ensure_window(Host& host) {
  Window* w = host.window(kNotifyWindow);
  if (!w) {
    host::WindowOptions o;
    o.label = kNotifyWindow;
    o.page = "index.html#/notify-center";
    o.title = "zelvo-all notifications";
    o.width = static_cast<int>(kNotifyWidth);
    o.height = static_cast<int>(kNotifyDefaultHeight);
    o.resizable = false;
    o.decorations = false;
    o.always_on_top = true;
    o.skip_taskbar = true;
    o.transparent = true;
    o.visible = false;
    o.focused = false;
    o.init_script = "window.__zelvoWindowKind = 'notify_center';";
    // The window is created invisible and placed before its first show, so it does not appear at
    // another position first.
    ZELVO_RETURN_IF_ERROR(host.create_window(o));
    notify_center_reposition(host, kNotifyDefaultHeight);
    host.window(kNotifyWindow)->show();
    return {};
  }
  auto [width, physical_height] = w->inner_size();
  double scale = w->scale_factor();
  if (scale <= 0) scale = 1.0;
  // The inner size is in physical pixels: 180 at scale 2 is a logical height of 90. A window thus
  // keeps its last height, and the default is used when none is reported.
  double height = physical_height > 0 ? physical_height / scale : kNotifyDefaultHeight;
  w->unminimize();
  w->show();
  notify_center_reposition(host, height);
  return {};
}

// The handlers hold the host by reference, so it has to outlive the table.
void register_notify_center_commands(app::CommandTable& table, Host& host) {
  table.add("notify_center_open", app::Mode::kAsync, [&host](app::CommandContext&) {
    return null_or(host::run_on_main([&host] { return notify_center_ensure_window(host); }));
  });
  table.add("notify_center_push", app::Mode::kAsync,
            [&host](app::CommandContext& c) { return push(host, c); });
  table.add("notify_center_dismiss", app::Mode::kSync,
            [&host](app::CommandContext& c) -> Result<nlohmann::json> {
              ZELVO_ASSIGN_OR_RETURN(std::string id, c.args.text("id"));
              host.emit("notify_center_dismiss", id);
              return nlohmann::json();
            });
  table.add("notify_center_clear", app::Mode::kSync, [&host](app::CommandContext&) {
    host.emit("notify_center_clear", nullptr);
    return Result<nlohmann::json>(nlohmann::json());
  });
  table.add("notify_center_resize", app::Mode::kSync,
            [&host](app::CommandContext& c) { return resize(host, c); });
  table.add("notify_center_hide", app::Mode::kSync,
            [&host](app::CommandContext&) { return hide(host); });
  table.add("notify_center_activate", app::Mode::kSync,
            [&host](app::CommandContext& c) { return activate(host, c); });
}

}  // namespace zelvo::commands
