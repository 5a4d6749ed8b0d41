/*
 * Wraps the GTK window calls and translates between GTK's logical pixels and the physical ones
 * reported for monitors and inner sizes. Sizes and positions are set in logical pixels, and
 * position() also answers in them, so a caller must scale before comparing it with a monitor's
 * origin. The minimized and always-on-top states and the size of a fixed window are remembered
 * here; the other state is asked from GTK at each call.
 */
#include "host/window.h"

#include <cmath>

namespace zelvo::host {

namespace {

Monitor to_monitor(GdkMonitor* m) {
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  int scale = gdk_monitor_get_scale_factor(m);
  // GDK's geometry is logical: 1920 x 1080 at scale 2 becomes 3840 x 2160.
  return Monitor{r.x * scale, r.y * scale, r.width * scale, r.height * scale,
                 static_cast<double>(scale)};
}

}  // namespace

std::optional<Monitor> primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  // Some displays name no primary monitor, so callers need a fallback.
  if (!m) return std::nullopt;
  return to_monitor(m);
}

std::vector<Monitor> available_monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(to_monitor(m));
  }
  return out;
}

bool Window::is_visible() const {
  return gtk_widget_get_visible(GTK_WIDGET(window_));
}

bool Window::is_focused() const {
  return gtk_window_is_active(window_);
}

void Window::show() {
  gtk_widget_show(GTK_WIDGET(window_));
}

void Window::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
}

void Window::minimize() {
  gtk_window_iconify(window_);
  // Set at once, before the window manager has acted; note_minimized later brings the state the
  // window reports.
  minimized_ = true;
}

void Window::unminimize() {
  gtk_window_deiconify(window_);
  minimized_ = false;
}

void Window::set_focus() {
  // Presenting also shows a hidden window. The web view then takes the focus so that typing
  // reaches the page.
  gtk_window_present(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void Window::set_always_on_top(bool on) {
  gtk_window_set_keep_above(window_, on);
  // GTK 3 has no getter for this hint, so the last request is kept; the window manager may ignore
  // it.
  always_on_top_ = on;
}

void Window::request_user_attention() {
  gtk_window_set_urgency_hint(window_, TRUE);
}

bool Window::attention_requested() const {
  return gtk_window_get_urgency_hint(window_);
}

std::string Window::title() const {
  const char* t = gtk_window_get_title(window_);
  return t ? t : "";
}

double Window::scale_factor() const {
  return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

std::pair<int, int> Window::inner_size() const {
  int w = 0, h = 0;
  if (fixed_size_) {
    // A window the user cannot resize has the size last set, also while hidden, when GTK has
    // not laid it out yet.
    w = fixed_size_->first;
    h = fixed_size_->second;
  } else {
    gtk_window_get_size(window_, &w, &h);
  }
  // A logical 800 x 600 at scale 2 is returned as 1600 x 1200.
  int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return {w * s, h * s};
}

Status Window::set_inner_size(double width, double height) {
  int w = static_cast<int>(std::lround(width)), h = static_cast<int>(std::lround(height));
  // Tested after rounding: 0.4 becomes 0 and is refused, 0.5 becomes 1.
  if (w <= 0 || h <= 0) return err("invalid window size");
  // A window that the user cannot resize takes the size of its web view.
  if (!resizable_) {
    gtk_widget_set_size_request(GTK_WIDGET(view_), w, h);
    // Keeps inner_size() in step with the new request.
    fixed_size_ = {w, h};
  }
  gtk_window_resize(window_, w, h);
  return {};
}

void Window::set_position(double x, double y) {
  gtk_window_move(window_, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

std::pair<int, int> Window::position() const {
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  return {x, y};
}

std::optional<Monitor> Window::current_monitor() const {
  // Null until the window is realized, so one never shown may have no current monitor.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkDisplay* display = gdk_display_get_default();
  if (!gdk || !display) return std::nullopt;
  GdkMonitor* m = gdk_display_get_monitor_at_window(display, gdk);
  if (!m) return std::nullopt;
  return to_monitor(m);
}

}  // namespace zelvo::host
