/*
 * Sends refresh requests to a local token server and checks both sides: the tokens or error
 * returned and the form the server received. Replies are queued before the calls and used up in
 * order, one per request, so the order of the pushes has to match that of the calls.
 * refresh_access_token is tested directly, then oauth_refresh_body, which reads the same settings
 * from a JSON payload.
 */
#include <gtest/gtest.h>

#include "oauth/refresh.h"
#include "support/oauth_token_server.h"

namespace zelvo::oauth {
namespace {

using nlohmann::json;
using Field = std::pair<std::string, std::string>;

TEST(RefreshAccessToken, AnswersTheNewTokensAndKeepsTheSentRefreshToken) {
  test::OAuthTokenServer server;
  server.push_reply({200, R"({"access_token":"new-at","expires_in":3600,"scope":"a"})"});
  server.push_reply({200, R"({"access_token":"at3","refresh_token":"rt3"})"});

  uint64_t before = unix_now_seconds();
  auto kept = refresh_access_token(server.url(), "cid", std::nullopt, "old-rt");
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept->access_token, "new-at");
  // The reply brought no refresh token, so the one that was sent stays in use.
  EXPECT_EQ(kept->refresh_token, "old-rt");
  ASSERT_TRUE(kept->expires_at);
  // The clock is read before and after the call, so the expiry must lie between the two readings
  // plus 3600 seconds.
  EXPECT_GE(*kept->expires_at, before + 3600);
  EXPECT_LE(*kept->expires_at, unix_now_seconds() + 3600);

  auto replaced = refresh_access_token(server.url(), "cid", std::string(""), "old-rt");
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  // The reply's own refresh token replaces "old-rt", and without expires_in the expiry is unset.
  EXPECT_EQ(*replaced, (OAuthTokens{"at3", "rt3", std::nullopt}));

  auto requests = server.received();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].content_type, "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].form, (std::vector<Field>{{"grant_type", "refresh_token"},
                                                  {"refresh_token", "old-rt"},
                                                  {"client_id", "cid"}}));
  // A given empty secret is sent as an empty field.
  EXPECT_EQ(requests[1].form.back(), (Field{"client_secret", ""}));
}

TEST(RefreshAccessToken, ReportsTransportStatusAndParseFailures) {
  test::OAuthTokenServer server;
  // The replies serve the next three calls in this order: two HTTP errors, then a success status
  // whose body is not JSON.
  server.push_reply({401, R"({"error":"invalid_client","access_token":"leak"})"});
  server.push_reply({400, std::string(300, 'e')});
  server.push_reply({200, "<html>" + std::string(300, 'x')});

  auto unauthorized = refresh_access_token(server.url(), "c", std::nullopt, "r");
  ASSERT_FALSE(unauthorized.ok());
  // The error body is passed on for diagnosis, but the value of access_token in it is masked.
  EXPECT_EQ(unauthorized.error(),
            R"(refresh 401 Unauthorized: {"error":"invalid_client","access_token":"[redacted]"})");

  auto long_error = refresh_access_token(server.url(), "c", std::nullopt, "r");
  ASSERT_FALSE(long_error.ok());
  EXPECT_EQ(long_error.error(), "refresh 400 Bad Request: " + std::string(300, 'e'));  // whole

  auto not_json = refresh_access_token(server.url(), "c", std::nullopt, "r");
  ASSERT_FALSE(not_json.ok());
  EXPECT_EQ(not_json.error().rfind("parse token JSON: ", 0), 0u);
  // Unlike the HTTP error above, the unreadable body is cut short in the message: the bytes are an
  // ellipsis in UTF-8, followed by the closing bracket.
  EXPECT_NE(not_json.error().find("\xE2\x80\xA6)"), std::string::npos);

  uint16_t closed_port = 0;
  {
    // This server exists just to obtain a port. It is destroyed at the end of the block, so the
    // next call meets a port where nothing listens and fails before there is a status.
    test::OAuthTokenServer gone;
    closed_port = gone.port();
  }
  auto refused = refresh_access_token("http://127.0.0.1:" + std::to_string(closed_port) + "/token",
                                      "c", std::nullopt, "r");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("refresh POST: ", 0), 0u) << refused.error();
}

TEST(OAuthRefreshBody, ReadsThePayloadAndAnswersSortedMembers) {
  test::OAuthTokenServer server;
  server.push_reply({200, R"({"access_token":"at","expires_in":60})"});
  // An empty refresh_token is sent as it stands, but an empty client_secret counts as none here.
  // That differs from refresh_access_token above, which sends a field for an empty secret it is
  // given.
  auto answer = oauth_refresh_body(json{{"token_url", server.url()},
                                        {"client_id", "c"},
                                        {"client_secret", ""},
                                        {"refresh_token", ""},
                                        {"scope", "ignored"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["access_token"], "at");
  EXPECT_EQ((*answer)["refresh_token"], "");
  EXPECT_TRUE((*answer)["expires_at"].is_number_unsigned());
  // The JSON object keeps its members sorted by name, so access_token comes first; its opening
  // text is 16 characters long.
  EXPECT_EQ(answer->dump().substr(0, 16), R"({"access_token":)");
  auto form = server.received().at(0).form;
  EXPECT_EQ(form, (std::vector<Field>{{"grant_type", "refresh_token"},
                                      {"refresh_token", ""},
                                      {"client_id", "c"}}));  // no scope, no empty secret

  struct Case {
    json payload;
    std::string error;
  };
  // The settings are checked in the order token_url, client_id, refresh_token, and the first gap
  // is the one named. A refresh_token that is a number counts as missing, and an array reads like
  // an empty object. These rows fail before a request is made, so "t" needs no server.
  const Case cases[] = {
      {json::object(), "missing token_url"},
      {json{{"token_url", "t"}}, "missing client_id"},
      {json{{"token_url", "t"}, {"client_id", "c"}}, "missing refresh_token"},
      {json{{"token_url", "t"}, {"client_id", "c"}, {"refresh_token", 1}}, "missing refresh_token"},
      {json::array(), "missing token_url"},
  };
  for (const auto& c : cases) {
    auto failed = oauth_refresh_body(c.payload);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), c.error);
  }
}

}  // namespace
}  // namespace zelvo::oauth
