/*
 * Turns an untyped JSON payload into the endpoints, client and scopes of a sign-in flow. A text
 * under "preset" picks a built-in entry that the payload then completes; anything else there leads
 * to the custom branch, where the payload has to name both endpoints itself. Both branches read
 * through payload_member, so an absent key and a wrongly typed value end in the same error or
 * default.
 */
#include "oauth/provider.h"

#include <fmt/format.h>

namespace zelvo::oauth {

namespace {

// The text elements of an array in order; anything that is not an array gives none.
std::vector<std::string> text_elements(const nlohmann::json& value) {
  std::vector<std::string> texts;
  if (!value.is_array()) return texts;
  for (const auto& element : value) {
    // Elements of another type are dropped without an error: ["a", 1, "b"] gives "a" and "b".
    if (element.is_string()) texts.push_back(element.get<std::string>());
  }
  return texts;
}

}  // namespace

const nlohmann::json& payload_member(const nlohmann::json& payload, const char* key) {
  // A miss returns a reference, so it needs an object that outlives the call: this one shared
  // null. A hit refers into `payload`, which therefore has to outlive the result.
  static const nlohmann::json kNull;
  if (!payload.is_object()) return kNull;
  auto it = payload.find(key);
  return it == payload.end() ? kNull : *it;
}

std::optional<std::string> payload_client_secret(const nlohmann::json& payload) {
  const auto& secret = payload_member(payload, "client_secret");
  // Treating an empty text as absent makes refresh_form leave the field out instead of sending it
  // empty.
  if (!secret.is_string() || secret.get_ref<const std::string&>().empty()) return std::nullopt;
  return secret.get<std::string>();
}

Unexpected<Error> missing_client_id_error() {
  return err("missing client_id");
}

std::optional<OAuthProviderPreset> oauth_builtin_preset(const std::string& name) {
  if (name == "google") {
    // The values are matched by position, so they must keep the field order of
    // OAuthProviderPreset, with the empty client_id between token_url and the scopes.
    return OAuthProviderPreset{"google",
                               "https://accounts.google.com/o/oauth2/v2/auth",
                               "https://oauth2.googleapis.com/token",
                               "",
                               {"https://www.googleapis.com/auth/calendar",
                                "https://www.googleapis.com/auth/carddav", "openid", "email"},
                               std::nullopt};
  }
  if (name == "microsoft") {
    return OAuthProviderPreset{"microsoft",
                               "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
                               "https://login.microsoftonline.com/common/oauth2/v2.0/token",
                               "",
                               {"Calendars.ReadWrite", "Contacts.ReadWrite", "offline_access"},
                               std::nullopt};
  }
  return std::nullopt;
}

Result<OAuthProviderPreset> oauth_provider_from_payload(const nlohmann::json& payload) {
  const auto& preset_name = payload_member(payload, "preset");
  if (preset_name.is_string()) {
    const auto& name = preset_name.get_ref<const std::string&>();
    auto preset = oauth_builtin_preset(name);
    if (!preset) return err(fmt::format("unknown provider preset '{}'", name));
    const auto& client_id = payload_member(payload, "client_id");
    // Only the type is checked: an empty client_id passes, an absent one or a number does not.
    if (!client_id.is_string()) return missing_client_id_error();
    preset->client_id = client_id.get<std::string>();
    preset->client_secret = payload_client_secret(payload);
    auto scopes = text_elements(payload_member(payload, "scopes"));
    // One text scope in the payload is enough to replace the built-in list as a whole; the two are
    // not merged.
    if (!scopes.empty()) preset->scopes = std::move(scopes);
    return std::move(*preset);
  }

  OAuthProviderPreset custom;
  custom.name = "custom";
  // There is no built-in list to fall back on here, so missing scopes leave the list empty without
  // an error.
  custom.scopes = text_elements(payload_member(payload, "scopes"));
  const auto& auth_url = payload_member(payload, "auth_url");
  // The checks run in the order auth_url, token_url, client_id, and a payload that lacks several
  // reports the first of them.
  if (!auth_url.is_string()) return err("missing auth_url");
  custom.auth_url = auth_url.get<std::string>();
  const auto& token_url = payload_member(payload, "token_url");
  if (!token_url.is_string()) return err("missing token_url");
  custom.token_url = token_url.get<std::string>();
  const auto& client_id = payload_member(payload, "client_id");
  if (!client_id.is_string()) return missing_client_id_error();
  custom.client_id = client_id.get<std::string>();
  custom.client_secret = payload_client_secret(payload);
  return custom;
}

}  // namespace zelvo::oauth
