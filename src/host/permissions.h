// The permissions of the page's windows on the host's built-in "plugin:" commands: the catalogue of
// every permission the host's modules define, the table of commands granted to the windows "main"
// and "notify_center", and the opener's URL scope.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace zelvo::host {

struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> scope_allow;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, PermissionEntry> permissions;  // by identifier, byte order
  std::map<std::string, PermissionSet> permission_sets;
};

using PermissionCatalogue = std::map<std::string, PermissionManifest>;

struct CommandGrant {
  std::vector<std::string> windows;   // label glob patterns
  std::vector<std::string> webviews;  // label glob patterns
  bool local_origin = true;           // pages served from the embedded assets only
};

using GrantedCommandTable = std::map<std::string, std::vector<CommandGrant>>;

struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct Permissions {
  PermissionCatalogue catalogue;
  GrantedCommandTable granted;
  GrantedCommandTable denied;
  std::map<std::string, Scope> global_scopes;  // by plugin name
};

Permissions build_permissions();

// The command key of command C of manifest M: "plugin:" + M without "core:" + "|" + C.
std::string command_key(std::string_view manifest, std::string_view command);

// Whether a "plugin:" command may run for a page in the window `label`; the refusal is
// "Command <key> not allowed by ACL".
Status check_plugin_access(const Permissions& p, std::string_view key, std::string_view label,
                           bool local_origin);

// Whether `url` is inside the opener's URL scope; the refusal is "Not allowed to open url <url>".
Status check_opener_url(const Permissions& p, std::string_view url);

}  // namespace zelvo::host
