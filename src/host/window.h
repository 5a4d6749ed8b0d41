// One top-level window of the host with its web view, found by its label.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/expected.h"

namespace zelvo::host {

struct WindowOptions {
  std::string label;
  std::string page = "index.html";  // path (with fragment) under the page origin
  std::string title;
  int width = 800;  // inner size, logical pixels
  int height = 600;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool transparent = false;
  bool visible = true;
  bool focused = true;
  std::string init_script;  // runs in the top frame before the page's own scripts
};

// A monitor in physical pixels with its scale factor.
struct Monitor {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double scale = 1.0;
};

std::optional<Monitor> primary_monitor();
std::vector<Monitor> available_monitors();

class Window {
 public:
  // A window that is not resizable keeps the logical size it was made with, `fixed_size`.
  Window(std::string label, GtkWindow* window, WebKitWebView* view, bool resizable,
         std::pair<int, int> fixed_size)
      : label_(std::move(label)), window_(window), view_(view), resizable_(resizable) {
    if (!resizable) fixed_size_ = fixed_size;
  }

  const std::string& label() const { return label_; }
  GtkWindow* gtk() const { return window_; }
  WebKitWebView* view() const { return view_; }

  bool is_visible() const;
  bool is_focused() const;
  bool is_minimized() const { return minimized_; }
  void show();
  void hide();
  void minimize();
  void unminimize();
  void set_focus();
  void set_always_on_top(bool on);
  bool always_on_top() const { return always_on_top_; }
  void request_user_attention();
  bool attention_requested() const;
  std::string title() const;

  double scale_factor() const;
  // Inner size in physical pixels.
  std::pair<int, int> inner_size() const;
  Status set_inner_size(double width, double height);  // logical
  void set_position(double x, double y);               // logical
  std::pair<int, int> position() const;                // logical
  std::optional<Monitor> current_monitor() const;

  // Kept up to date from the window's state events.
  void note_minimized(bool minimized) { minimized_ = minimized; }

 private:
  std::string label_;
  GtkWindow* window_;
  WebKitWebView* view_;
  bool resizable_;
  bool always_on_top_ = false;
  bool minimized_ = false;
  std::optional<std::pair<int, int>> fixed_size_;
};

}  // namespace zelvo::host
