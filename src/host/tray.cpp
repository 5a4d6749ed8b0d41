/*
 * Shows a status-area icon with a menu through a library looked up at run time. Creation loads the
 * function table, writes the icon to a PNG file, builds the GTK menu, and only then makes the
 * indicator and turns it active. A click and a programmatic choice both end in the menu item's
 * "activate" signal, which calls the owner's on_menu with the item's id. The function table is
 * shared by all trays and lives as long as the process.
 */
#include "host/tray.h"

#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>

namespace zelvo::host {

namespace {

// The parts of the AppIndicator interface the tray uses.
struct AppIndicatorApi {
  void* (*create)(const char* id, const char* icon_name, int category) = nullptr;
  void (*set_status)(void* indicator, int status) = nullptr;
  void (*set_menu)(void* indicator, GtkMenu* menu) = nullptr;
  void (*set_icon_full)(void* indicator, const char* icon_name, const char* description) = nullptr;
  // May stay null: the tray works without it, so load_api does not insist on it.
  void (*set_title)(void* indicator, const char* title) = nullptr;
};

// These two repeat the library's enum values, as its headers are not included; they must match its
// ABI.
constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusActive = 1;

// The lookup runs once, on the first call, and a failure is remembered too: a library installed
// later is not noticed until restart. The library stays loaded because the table points into it.
const AppIndicatorApi* load_api() {
  static const AppIndicatorApi* api = []() -> const AppIndicatorApi* {
    void* lib = nullptr;
    for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
      lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (lib) break;
    }
    if (!lib) return nullptr;
    auto* a = new AppIndicatorApi;
    a->create = reinterpret_cast<decltype(a->create)>(dlsym(lib, "app_indicator_new"));
    a->set_status =
        reinterpret_cast<decltype(a->set_status)>(dlsym(lib, "app_indicator_set_status"));
    a->set_menu = reinterpret_cast<decltype(a->set_menu)>(dlsym(lib, "app_indicator_set_menu"));
    a->set_icon_full =
        reinterpret_cast<decltype(a->set_icon_full)>(dlsym(lib, "app_indicator_set_icon_full"));
    a->set_title = reinterpret_cast<decltype(a->set_title)>(dlsym(lib, "app_indicator_set_title"));
    if (!a->create || !a->set_status || !a->set_menu || !a->set_icon_full) {
      delete a;
      return nullptr;
    }
    return a;
  }();
  return api;
}

// Belongs to the signal connection, which deletes it when the handler is disconnected or the item
// is destroyed.
struct ItemData {
  Tray* tray;
  std::string id;
};

// Goes through a file because the indicator takes an icon name or path, not pixels. The name comes
// from the tray's id, so trays sharing a folder need different ids.
Result<std::string> write_icon(const host::WindowIcon& icon, const std::string& dir,
                               const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return err(ec.message());
  std::string path = (std::filesystem::path(dir) / (name + ".png")).string();
  // The pixbuf borrows the pixels without copying or freeing them, so they must outlive it. A row
  // is width * 4 bytes, 128 for a 32-pixel icon.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(const_cast<uint8_t*>(icon.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                               icon.width, icon.height, icon.width * 4, nullptr, nullptr);
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string message = error->message;
    g_error_free(error);
    return err(message);
  }
  return path;
}

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(TrayOptions options, const std::string& icon_dir) {
  const AppIndicatorApi* api = load_api();
  // Success holding a null pointer: callers must test the pointer as well as the result.
  if (!api) return std::unique_ptr<Tray>();

  // The handlers below keep this raw address. It stays valid when the unique_ptr is returned,
  // since only the pointer moves.
  std::unique_ptr<Tray> tray(new Tray(std::move(options)));
  ZELVO_ASSIGN_OR_RETURN(std::string icon_path,
                         write_icon(tray->options_.icon, icon_dir, tray->options_.id));

  tray->menu_ = gtk_menu_new();
  // A new widget's reference is floating; sinking it makes the tray an owner, and the destructor
  // releases it.
  g_object_ref_sink(tray->menu_);
  for (const TrayMenuItem& item : tray->options_.menu) {
    GtkWidget* widget = item.id.empty() ? gtk_separator_menu_item_new()
                                        : gtk_menu_item_new_with_label(item.label.c_str());
    if (!item.id.empty()) {
      g_signal_connect_data(
          widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
            auto* d = static_cast<ItemData*>(data);
            if (d->tray->options_.on_menu) d->tray->options_.on_menu(d->id);
          }),
          new ItemData{tray.get(), item.id},
          +[](gpointer data, GClosure*) { delete static_cast<ItemData*>(data); }, GConnectFlags(0));
      // Separators are not recorded, so activate("") finds nothing. The widget pointers are
      // borrowed from the menu.
      tray->items_.emplace_back(item.id, widget);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), widget);
    gtk_widget_show(widget);
  }

  tray->indicator_ =
      api->create(tray->options_.id.c_str(), icon_path.c_str(), kCategoryApplicationStatus);
  if (!tray->indicator_) return err("tray icon could not be created");
  api->set_icon_full(tray->indicator_, icon_path.c_str(), tray->options_.id.c_str());
  api->set_menu(tray->indicator_, GTK_MENU(tray->menu_));
  // An indicator starts out passive, that is hidden, so it is activated after its icon and menu
  // are in place.
  api->set_status(tray->indicator_, kStatusActive);
  ZELVO_RETURN_IF_ERROR(tray->set_tooltip(tray->options_.tooltip));
  return tray;
}

Tray::~Tray() {
  if (indicator_) g_object_unref(indicator_);
  if (menu_) g_object_unref(menu_);
}

Status Tray::set_tooltip(const std::string& text) {
  // AppIndicator has no tooltip of its own; status-area hosts show the title in its place.
  const AppIndicatorApi* api = load_api();
  if (api && api->set_title && indicator_) api->set_title(indicator_, text.c_str());
  // Kept even when the library cannot show it, so tooltip() returns the last text set.
  tooltip_ = text;
  return {};
}

bool Tray::activate(const std::string& item_id) {
  // With duplicate ids the first item wins.
  for (auto& [id, widget] : items_) {
    if (id == item_id) {
      gtk_menu_item_activate(GTK_MENU_ITEM(widget));
      return true;
    }
  }
  return false;
}

}  // namespace zelvo::host
