/*
 * Assembles the application's context from compile-time constants, the caller's asset table, the
 * built permissions and the window icon. Settings that are not assigned here keep the defaults of
 * their type, so the window list and the tray icon stay empty.
 */
#include "host/app_context.h"

namespace zelvo::host {

namespace {

AppSettings build_settings() {
  AppSettings s;
  s.product_name = kProductName;
  s.version = kVersion;
  s.identifier = kIdentifier;
  s.frontend_dist = "../WebContent";
  s.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
             "icons/icon.ico"};
  s.rpm_release = "1";
  s.minimum_macos_version = "10.13";
  s.dmg_window = {660, 400};
  s.dmg_app_position = {180, 170};
  s.dmg_applications_folder_position = {480, 170};
  s.minimum_ios_version = "14.0";
  s.minimum_android_sdk = 24;
  s.pattern = "brownfield";
  return s;
}

}  // namespace

Result<Context> build_app_context(EmbeddedAssetTable assets) {
  Context c;
  c.settings = build_settings();
  c.assets = std::make_unique<EmbeddedAssetTable>(std::move(assets));
  auto version = parse_semantic_version(kVersion);
  // A version constant that does not parse ends the build of the context here, and the partly
  // filled context is dropped along with the asset table.
  if (!version.ok()) return std::move(version).take_error();
  c.package = PackageIdentity{std::string(kProductName), std::move(version).value(), "",
                              kDescription, kProductName};
  c.permissions = build_permissions();
  c.default_window_icon = default_window_icon();
  return c;
}

}  // namespace zelvo::host
