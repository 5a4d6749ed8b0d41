/*
 * Feeds JSON payloads to oauth_provider_from_payload and checks the provider or the error that
 * comes back. A payload takes one of two routes: a known preset supplies endpoints and scopes, or
 * the payload brings its own endpoints. The client id is required on both, and members of the
 * wrong type count as absent.
 */
#include <gtest/gtest.h>

#include "oauth/provider.h"

namespace zelvo::oauth {
namespace {

using nlohmann::json;

TEST(OAuthProvider, PresetsBringTheirEndpointsAndScopes) {
  auto google = oauth_provider_from_payload(json{{"preset", "google"}, {"client_id", "cid"}});
  ASSERT_TRUE(google.ok()) << google.error();
  EXPECT_EQ(google->name, "google");
  EXPECT_EQ(google->auth_url, "https://accounts.google.com/o/oauth2/v2/auth");
  EXPECT_EQ(google->token_url, "https://oauth2.googleapis.com/token");
  EXPECT_EQ(google->client_id, "cid");
  EXPECT_EQ(google->scopes, (std::vector<std::string>{"https://www.googleapis.com/auth/calendar",
                                                      "https://www.googleapis.com/auth/carddav",
                                                      "openid", "email"}));
  // No secret in the payload leaves the field unset.
  EXPECT_FALSE(google->client_secret);

  auto microsoft = oauth_provider_from_payload(
      json{{"preset", "microsoft"}, {"client_id", ""}, {"client_secret", "s"}});
  ASSERT_TRUE(microsoft.ok()) << microsoft.error();
  EXPECT_EQ(microsoft->auth_url, "https://login.microsoftonline.com/common/oauth2/v2.0/authorize");
  EXPECT_EQ(microsoft->token_url, "https://login.microsoftonline.com/common/oauth2/v2.0/token");
  EXPECT_EQ(microsoft->scopes, (std::vector<std::string>{"Calendars.ReadWrite",
                                                         "Contacts.ReadWrite", "offline_access"}));
  // An empty client_id is accepted, since it is present and a text; "missing client_id" is for an
  // absent one or another type.
  EXPECT_EQ(microsoft->client_id, "");
  EXPECT_EQ(microsoft->client_secret, "s");
}

TEST(OAuthProvider, ScopesReplaceThePresetOnlyWhenTheyHoldAText) {
  struct Case {
    json scopes;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> preset = {"Calendars.ReadWrite", "Contacts.ReadWrite",
                                           "offline_access"};
  // Entries that are not texts are dropped, and the preset's scopes stay if nothing is left. An
  // empty text still counts: ["", 5] becomes [""] and replaces the preset. A plain text instead of
  // an array is ignored, so "a b" is not split into two scopes.
  const Case cases[] = {
      {json::array(), preset}, {json{1, true, nullptr}, preset}, {json("a b"), preset},
      {json{"", 5}, {""}},     {json{"x", 1, "y"}, {"x", "y"}},
  };
  for (const auto& c : cases) {
    auto provider = oauth_provider_from_payload(
        json{{"preset", "microsoft"}, {"client_id", "c"}, {"scopes", c.scopes}});
    ASSERT_TRUE(provider.ok());
    EXPECT_EQ(provider->scopes, c.expected) << c.scopes.dump();
  }
}

TEST(OAuthProvider, CustomEndpointsAreTakenAsTheyStand) {
  // A null preset reads as no preset, which selects the custom route. The endpoints are neither
  // trimmed nor checked as URLs: the leading space survives and "not a url" is taken.
  auto custom = oauth_provider_from_payload(json{{"auth_url", " https://a/auth?x=1"},
                                                 {"token_url", "not a url"},
                                                 {"client_id", "c"},
                                                 {"client_secret", ""},
                                                 {"scopes", {"s1", 2, "s2"}},
                                                 {"preset", nullptr}});
  ASSERT_TRUE(custom.ok()) << custom.error();
  EXPECT_EQ(custom->name, "custom");
  EXPECT_EQ(custom->auth_url, " https://a/auth?x=1");
  EXPECT_EQ(custom->token_url, "not a url");
  EXPECT_EQ(custom->scopes, (std::vector<std::string>{"s1", "s2"}));
  EXPECT_FALSE(custom->client_secret);  // an empty secret is no secret
}

TEST(OAuthProvider, ErrorsNameTheFirstMissingSetting) {
  struct Case {
    json payload;
    std::string error;
  };
  // The order of the checks shows in the rows: preset name first, then auth_url, token_url and
  // client_id. So {"preset": "custom"} complains about the preset although the client_id is
  // missing too. Preset names are case-sensitive, and an empty one is still a name. A number is
  // not: {"preset": 3} falls to the custom route and misses its auth_url.
  const Case cases[] = {
      {json{{"preset", "custom"}}, "unknown provider preset 'custom'"},
      {json{{"preset", "Google"}, {"client_id", "c"}}, "unknown provider preset 'Google'"},
      {json{{"preset", ""}}, "unknown provider preset ''"},
      {json{{"preset", "google"}}, "missing client_id"},
      {json{{"preset", "google"}, {"client_id", 5}}, "missing client_id"},
      {json::object(), "missing auth_url"},
      {json{{"preset", 3}, {"token_url", "t"}}, "missing auth_url"},
      {json{{"auth_url", "a"}}, "missing token_url"},
      {json{{"auth_url", "a"}, {"token_url", "t"}, {"client_id", nullptr}}, "missing client_id"},
      {json::array({"google"}), "missing auth_url"},  // keys of a non-object read as null
      {json("google"), "missing auth_url"},
  };
  for (const auto& c : cases) {
    auto provider = oauth_provider_from_payload(c.payload);
    ASSERT_FALSE(provider.ok()) << c.payload.dump();
    EXPECT_EQ(provider.error(), c.error) << c.payload.dump();
  }
}

}  // namespace
}  // namespace zelvo::oauth
