// The application's generated context: configuration, package identity, the embedded web client,
// the default window icon and the permissions of its windows. Built once, before the host.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "host/embedded_asset_table.h"
#include "host/permissions.h"
#include "host/semantic_version.h"
#include "host/window_icon.h"

namespace zelvo::host {

inline constexpr std::string_view kProductName = "zelvo-all";
inline constexpr std::string_view kVersion = "3.0.0";
inline constexpr std::string_view kIdentifier = "io.zelvo.desktop.app.zelvo-all";
inline constexpr std::string_view kDescription =
    "zelvo-all \xE2\x80\x94 Multi-account desktop email client with IMAP";

struct Size {
  int width;
  int height;
};
struct Position {
  int x;
  int y;
};

struct AppSettings {
  // identity
  std::string product_name;
  std::string version;
  std::string identifier;
  // build
  std::string frontend_dist;
  // bundle
  std::vector<std::string> icons;
  std::string rpm_release;
  std::string minimum_macos_version;
  Size dmg_window;
  Position dmg_app_position;
  Position dmg_applications_folder_position;
  std::string minimum_ios_version;
  int minimum_android_sdk;
  std::optional<int> android_version_code;
  // app: no window and no tray icon are declared; both are made in code.
  std::vector<nlohmann::json> windows;
  std::optional<nlohmann::json> tray_icon;
  // app, security
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  std::vector<std::pair<std::string, std::string>> security_headers;
  bool freeze_prototype = false;
  std::string pattern;
  std::vector<std::string> capabilities;
  // plugins
  nlohmann::json plugins = nlohmann::json::object();
};

struct PackageIdentity {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view build_name;
};

struct Context {
  AppSettings settings;
  PackageIdentity package;
  std::unique_ptr<EmbeddedAssetTable> assets;
  std::optional<WindowIcon> default_window_icon;
  Permissions permissions;
};

// Takes the asset table over and returns the complete context; an error only when the constant
// data itself is faulty.
Result<Context> build_app_context(EmbeddedAssetTable assets);

}  // namespace zelvo::host
