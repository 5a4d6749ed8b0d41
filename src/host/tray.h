// The status-area icon, drawn through AppIndicator (Ayatana's, else the original) loaded at run
// time: where neither library is installed there is no tray, and nothing fails.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "host/window_icon.h"

namespace zelvo::host {

struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string label;
};

struct TrayOptions {
  std::string id;
  host::WindowIcon icon;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  std::function<void(const std::string& item_id)> on_menu;
};

class Tray {
 public:
  // None when no AppIndicator library can be loaded; an error when one is there but the icon or
  // its menu cannot be made.
  static Result<std::unique_ptr<Tray>> create(TrayOptions options, const std::string& icon_dir);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  const std::string& id() const { return options_.id; }
  const std::string& tooltip() const { return tooltip_; }
  Status set_tooltip(const std::string& text);
  const std::vector<TrayMenuItem>& menu() const { return options_.menu; }
  // Chooses a menu item as a click on it does.
  bool activate(const std::string& item_id);

 private:
  explicit Tray(TrayOptions options) : options_(std::move(options)) {}

  TrayOptions options_;
  std::string tooltip_;
  void* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::vector<std::pair<std::string, GtkWidget*>> items_;
};

}  // namespace zelvo::host
