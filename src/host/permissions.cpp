/*
 * Decides which plugin commands a window may call and which URLs the opener may open.
 * build_permissions turns the constant tables into a catalogue of allow- and deny- entries per
 * manifest, then walks default sets and writes the commands they allow into the granted table
 * under their command_key. check_plugin_access looks a key up there and tests window label and
 * origin; check_opener_url tests the URL against the opener's global scope. Both refuse whatever
 * has no matching entry.
 */
#include "host/permissions.h"

#include <fmt/format.h>
#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace zelvo::host {

namespace {

// The initializer lists do not own their elements; this works because the rows are static
// constants, whose backing arrays live as long as they do.
struct ManifestSpec {
  std::string_view key;
  std::initializer_list<std::string_view> commands;
  // Identifiers with hyphens. Each must come from a command of the same row or be added in
  // build_catalogue, as allow-default-urls is; in a set that gets granted, an unknown one makes
  // grant_default_set throw.
  std::initializer_list<std::string_view> default_set;
};

// Each manifest's commands, and its default set in stored order.
const std::array<ManifestSpec, 11> kManifests = {{
    {"autostart",
     {"disable", "enable", "is_enabled"},
     {"allow-enable", "allow-disable", "allow-is-enabled"}},
    {"core:app",
     {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
      "identifier", "name", "ostrane_version", "register_listener", "remove_data_store",
      "remove_listener", "set_app_theme", "set_dock_visibility", "version"},
     {"allow-version", "allow-name", "allow-ostrane-version", "allow-identifier",
      "allow-bundle-type", "allow-register-listener", "allow-remove-listener"}},
    {"core:event",
     {"emit", "emit_to", "listen", "unlisten"},
     {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
    {"core:image",
     {"from_bytes", "from_path", "new", "rgba", "size"},
     {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
    {"core:menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"},
     {"allow-new",
      "allow-append",
      "allow-prepend",
      "allow-insert",
      "allow-remove",
      "allow-remove-at",
      "allow-items",
      "allow-get",
      "allow-popup",
      "allow-create-default",
      "allow-set-as-app-menu",
      "allow-set-as-window-menu",
      "allow-text",
      "allow-set-text",
      "allow-is-enabled",
      "allow-set-enabled",
      "allow-set-accelerator",
      "allow-set-as-windows-menu-for-nsapp",
      "allow-set-as-help-menu-for-nsapp",
      "allow-is-checked",
      "allow-set-checked",
      "allow-set-icon"}},
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"},
     {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
      "allow-extname", "allow-basename", "allow-is-absolute"}},
    {"core:resources", {"close"}, {"allow-close"}},
    {"core:tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"},
     {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
      "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
      "allow-set-icon-as-template", "allow-set-show-menu-on-left-click"}},
    {"core:webview",
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
      "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
      "set_webview_background_color", "set_webview_focus", "set_webview_position",
      "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
      "webview_show", "webview_size"},
     {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
      "allow-internal-toggle-devtools"}},
    {"core:window",
     {"available_monitors",
      "center",
      "close",
      "create",
      "current_monitor",
      "cursor_position",
      "destroy",
      "get_all_windows",
      "hide",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "maximize",
      "minimize",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "request_user_attention",
      "scale_factor",
      "set_always_on_bottom",
      "set_always_on_top",
      "set_background_color",
      "set_badge_count",
      "set_badge_label",
      "set_closable",
      "set_content_protected",
      "set_cursor_grab",
      "set_cursor_icon",
      "set_cursor_position",
      "set_cursor_visible",
      "set_decorations",
      "set_effects",
      "set_enabled",
      "set_focus",
      "set_focusable",
      "set_fullscreen",
      "set_icon",
      "set_ignore_cursor_events",
      "set_max_size",
      "set_maximizable",
      "set_min_size",
      "set_minimizable",
      "set_overlay_icon",
      "set_position",
      "set_progress_bar",
      "set_resizable",
      "set_shadow",
      "set_simple_fullscreen",
      "set_size",
      "set_size_constraints",
      "set_skip_taskbar",
      "set_theme",
      "set_title",
      "set_title_bar_style",
      "set_visible_on_all_workspaces",
      "show",
      "start_dragging",
      "start_resize_dragging",
      "theme",
      "title",
      "toggle_maximize",
      "unmaximize",
      "unminimize"},
     {"allow-get-all-windows",    "allow-scale-factor",
      "allow-inner-position",     "allow-outer-position",
      "allow-inner-size",         "allow-outer-size",
      "allow-is-fullscreen",      "allow-is-minimized",
      "allow-is-maximized",       "allow-is-focused",
      "allow-is-decorated",       "allow-is-resizable",
      "allow-is-maximizable",     "allow-is-minimizable",
      "allow-is-closable",        "allow-is-visible",
      "allow-is-enabled",         "allow-title",
      "allow-current-monitor",    "allow-primary-monitor",
      "allow-monitor-from-point", "allow-available-monitors",
      "allow-cursor-position",    "allow-theme",
      "allow-is-always-on-top",   "allow-internal-toggle-maximize"}},
    {"opener",
     {"open_path", "open_url", "reveal_item_in_dir"},
     {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
}};

// The core manifest's default set names the default sets of these, in this order.
constexpr std::array<std::string_view, 9> kCoreDefaults = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default"};

// Used twice: as the scope of allow-default-urls in the catalogue, and as the opener's global
// scope, which is the one check_opener_url reads.
const std::array<const char*, 4> kOpenerUrls = {"mailto:*", "tel:*", "http://*", "https://*"};

// Turns is_enabled into is-enabled. Only the identifier changes; the entry's command lists keep
// the underscores, which command_key needs.
std::string permission_name(std::string_view command) {
  std::string s(command);
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// The pattern must cover the whole text, and case counts. With flags 0 a * also matches slashes,
// so one trailing * takes in host, path and query. fnmatch returns 0 only for a match, so a
// matching error counts as no match.
bool glob_match(const std::string& pattern, std::string_view text) {
  return fnmatch(pattern.c_str(), std::string(text).c_str(), 0) == 0;
}

// Makes one manifest per row, then the core manifest. The opener command open_url, for example,
// yields allow-open-url, which lists open_url as allowed, and deny-open-url, which lists it as
// denied.
PermissionCatalogue build_catalogue() {
  PermissionCatalogue catalogue;
  for (const ManifestSpec& spec : kManifests) {
    PermissionManifest m;
    m.default_set = PermissionSet{"default", "", {}};
    for (std::string_view p : spec.default_set) m.default_set->permissions.emplace_back(p);
    for (std::string_view c : spec.commands) {
      std::string name = permission_name(c);
      m.permissions["allow-" + name] = {"allow-" + name, {std::string(c)}, {}, std::nullopt};
      m.permissions["deny-" + name] = {"deny-" + name, {}, {std::string(c)}, std::nullopt};
    }
    if (spec.key == "opener") {
      std::vector<nlohmann::json> urls;
      urls.reserve(std::size(kOpenerUrls));
      // The inner pair makes a JSON object such as {"url":"tel:*"}, the shape check_opener_url
      // expects of a scope entry.
      for (const char* u : kOpenerUrls) urls.push_back({{"url", u}});
      // This entry carries URLs but no command. The opener's default set names it, so
      // grant_default_set must find it, though it adds nothing to the granted table.
      m.permissions["allow-default-urls"] = {"allow-default-urls", {}, {}, urls};
    }
    catalogue.emplace(std::string(spec.key), std::move(m));
  }
  // core has no commands of its own; its default set only points to those of other manifests,
  // which grant_default_set follows.
  PermissionManifest core;
  core.default_set = PermissionSet{"default", "", {}};
  for (std::string_view d : kCoreDefaults) core.default_set->permissions.emplace_back(d);
  catalogue.emplace("core", std::move(core));
  return catalogue;
}

// The assignment replaces whatever stood under the key, so granting a command twice still leaves
// one CommandGrant. Each grant made here covers the same two window labels and local pages only.
void grant(GrantedCommandTable& table, std::string_view manifest, const PermissionEntry& entry) {
  for (const std::string& c : entry.allowed_commands) {
    table[command_key(manifest, c)] = {CommandGrant{{"main", "notify_center"}, {}, true}};
  }
}

// Walks a default set and follows references to other sets: core names core:window:default, so the
// suffix is cut off and the call repeats with core:window. Other identifiers are looked up in the
// manifest itself. The sets must not refer to each other in a circle, and the manifest must exist
// and have a default set: at() throws otherwise, and the optional is not tested.
void grant_default_set(GrantedCommandTable& table, const PermissionCatalogue& catalogue,
                       const std::string& manifest_key) {
  const PermissionManifest& m = catalogue.at(manifest_key);
  for (const std::string& id : m.default_set->permissions) {
    if (id.ends_with(":default")) {
      grant_default_set(table, catalogue, id.substr(0, id.size() - std::string(":default").size()));
    } else {
      grant(table, manifest_key, m.permissions.at(id));
    }
  }
}

}  // namespace

// core:window and hide give plugin:window|hide; opener and open_url give plugin:opener|open_url.
// As the prefix is dropped, a manifest named window would share its keys with core:window.
std::string command_key(std::string_view manifest, std::string_view command) {
  if (manifest.starts_with("core:")) manifest.remove_prefix(5);
  return fmt::format("plugin:{}|{}", manifest, command);
}

Permissions build_permissions() {
  Permissions p;
  // The catalogue comes first because the grants below are read from it.
  p.catalogue = build_catalogue();
  for (const char* m : {"core", "opener", "autostart"})
    grant_default_set(p.granted, p.catalogue, m);
  // hide is not in core:window's default set, so it is granted on its own.
  grant(p.granted, "core:window", p.catalogue.at("core:window").permissions.at("allow-hide"));
  Scope opener;
  for (const char* u : kOpenerUrls) opener.allow.push_back({{"url", u}});
  p.global_scopes.emplace("opener", std::move(opener));
  return p;
}

// Grants are alternatives: one that fits both origin and label is enough. With the table from
// build_permissions, plugin:window|hide from the window main on a local page passes; from a
// non-local page, or from a window labelled other, it is refused.
Status check_plugin_access(const Permissions& p, std::string_view key, std::string_view label,
                           bool local_origin) {
  auto refuse = [&] { return err(fmt::format("Command {} not allowed by ACL", key)); };
  auto it = p.granted.find(std::string(key));
  // A command without a grant ends here, such as plugin:opener|open_path, which the opener's
  // default set leaves out.
  if (it == p.granted.end()) return refuse();
  for (const CommandGrant& g : it->second) {
    if (g.local_origin && !local_origin) continue;
    bool labelled = std::any_of(g.windows.begin(), g.windows.end(),
                                [&](const std::string& pat) { return glob_match(pat, label); }) ||
                    std::any_of(g.webviews.begin(), g.webviews.end(),
                                [&](const std::string& pat) { return glob_match(pat, label); });
    if (labelled) return {};
  }
  return refuse();
}

// Passes only if a pattern allows the URL and none denies it, whatever their order; a missing
// opener scope refuses too. With the patterns from build_permissions a tel: URL passes and a file:
// URL does not.
Status check_opener_url(const Permissions& p, std::string_view url) {
  auto it = p.global_scopes.find("opener");
  if (it != p.global_scopes.end()) {
    auto matches = [&](const nlohmann::json& entry) {
      // An entry without url matches nothing; a url that is not a string makes get throw.
      return entry.contains("url") && glob_match(entry["url"].get<std::string>(), url);
    };
    bool denied = std::any_of(it->second.deny.begin(), it->second.deny.end(), matches);
    bool allowed = std::any_of(it->second.allow.begin(), it->second.allow.end(), matches);
    if (allowed && !denied) return {};
  }
  return err(fmt::format("Not allowed to open url {}", url));
}

}  // namespace zelvo::host
