// The whole sign-in flow below the command layer: oauth_start's listener and task, a browser
// made of raw requests, the test token endpoint, and oauth_complete.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include "oauth/callback_pages.h"
#include "oauth/complete.h"
#include "oauth/random.h"
#include "oauth/start.h"
#include "oauth_flow_test_support.h"
#include "support/oauth_token_server.h"

namespace zelvo::oauth {
namespace {

using nlohmann::json;
using testing::raw_exchange;
using testing::redirect_port;
using testing::wait_for_outcome;

// The first limit bounds the flow's wait for its redirect, the second the read of one connection.
// They are short so that tests which wait for a timeout end soon.
const CallbackLimits kShortLimits{std::chrono::milliseconds(1500), std::chrono::milliseconds(300)};

// The target goes into the request line unchanged, so callers percent-encode it themselves.
std::string get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// An empty answer, as from a refused connection, gives false.
bool shows_success(const std::string& answer) {
  return answer.find("Sign-in complete") != std::string::npos;
}

// A port of 0 means that the start failed or that the URL held no loopback redirect.
struct StartedFlow {
  std::string auth_url;
  std::string state;
  uint16_t port = 0;
};

// Starts a flow and reads its listener's port back out of the authorization URL. A failed start is
// recorded with EXPECT, since ASSERT can't be used in a function that returns a value; the caller
// then gets an empty flow with port 0.
StartedFlow start(const json& payload, const CallbackLimits& limits = {}) {
  auto started = oauth_start_body(payload, limits);
  EXPECT_TRUE(started.ok()) << started.error();
  if (!started.ok()) return {};
  StartedFlow flow{(*started)["auth_url"], (*started)["state"], 0};
  flow.port = redirect_port(flow.auth_url);
  return flow;
}

// The token URL points at the test server, while the authorization URL is just text, as the tests
// play the browser themselves. The space in "client 1" and the two scopes make the encoding
// visible in the built URL.
json custom_payload(const test::OAuthTokenServer& server) {
  return json{{"auth_url", "https://idp.example/auth"},
              {"token_url", server.url()},
              {"client_id", "client 1"},
              {"scopes", {"mail", "cal"}}};
}

TEST(OAuthFlow, AnswersTheCompletePageExchangesTheCodeAndHandsTheTokensOutOnce) {
  test::OAuthTokenServer server;
  // The reply is queued before the redirect is sent, because the exchange starts by itself once
  // the code has arrived.
  server.push_reply({200, R"({"access_token":"AT","refresh_token":"RT","expires_in":3600,
                            "token_type":"Bearer"})"});
  StartedFlow flow = start(custom_payload(server));
  ASSERT_NE(flow.port, 0);
  // This fixes the order and encoding of the parameters, with spaces as %20. The challenge differs
  // from run to run, so its 43 characters are cut from the URL under test, behind the 15 of
  // "code_challenge="; its value is checked further down against the verifier.
  EXPECT_EQ(flow.auth_url,
            "https://idp.example/auth?response_type=code&client_id=client%201"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                std::to_string(flow.port) + "%2Fcallback&scope=mail%20cal&state=" + flow.state +
                "&code_challenge=" +
                flow.auth_url.substr(flow.auth_url.find("code_challenge=") + 15, 43) +
                "&code_challenge_method=S256&access_type=offline&prompt=consent");
  // Asking while the flow is pending doesn't use it up; the same state still yields the tokens
  // later.
  EXPECT_EQ(*oauth_complete_body(flow.state), (json{{"status", "pending"}}));

  // The code travels as c%2Bd and must reach the token endpoint as "c+d", so it is decoded once on
  // the way in and encoded anew for the form.
  std::string answer = raw_exchange(flow.port, get("/callback?code=c%2Bd&state=" + flow.state));
  EXPECT_EQ(answer, sign_in_complete_answer());
  // Pins the page's length in bytes, so an edit to the page has to change this number too.
  EXPECT_EQ(sign_in_complete_page().size(), 547u);

  // Taken after the redirect was answered, when the exchange may already have computed the expiry.
  // The lower bound below therefore allows 5 seconds: an expiry set one second before this line is
  // before + 3599 and still passes.
  uint64_t before = unix_now_seconds();
  auto outcome = wait_for_outcome(flow.state);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ((*outcome)["status"], "complete");
  EXPECT_EQ((*outcome)["access_token"], "AT");
  EXPECT_EQ((*outcome)["refresh_token"], "RT");
  EXPECT_LE((*outcome)["expires_at"].get<uint64_t>(), unix_now_seconds() + 3600);
  EXPECT_GE((*outcome)["expires_at"].get<uint64_t>() + 5, before + 3600);

  auto requests = server.received();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/token");
  EXPECT_EQ(requests[0].content_type, "application/x-www-form-urlencoded");
  // Fields are checked by position, so their order counts. Without a client secret there are
  // exactly five.
  const auto& form = requests[0].form;
  ASSERT_EQ(form.size(), 5u);
  EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"grant_type", "authorization_code"}));
  EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"code", "c+d"}));
  EXPECT_EQ(form[2].first, "redirect_uri");
  EXPECT_EQ(form[2].second, "http://127.0.0.1:" + std::to_string(flow.port) + "/callback");
  EXPECT_EQ(form[3], (std::pair<std::string, std::string>{"client_id", "client 1"}));
  EXPECT_EQ(form[4].first, "code_verifier");
  EXPECT_EQ(form[4].second.substr(0, 3), "vf_");
  EXPECT_EQ(form[4].second.size(), 64u);
  // Hashing the verifier the server received must give the challenge in the authorization URL,
  // which proves that both belong to the same flow.
  EXPECT_NE(flow.auth_url.find("&code_challenge=" + pkce_challenge(form[4].second) + "&"),
            std::string::npos);

  // Handing out the tokens removed the flow, so a second call finds no such state. The listener is
  // gone as well.
  auto again = oauth_complete_body(flow.state);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "unknown state token '" + flow.state + "'");
  EXPECT_TRUE(testing::port_closed(flow.port));
}

TEST(OAuthFlow, OtherPathsAndForeignStatesNeverShowSuccessNorEndTheFlow) {
  test::OAuthTokenServer server;
  server.push_reply({200, R"({"access_token":"AT"})"});
  // The window is ten seconds so that the wrong requests and one silent connection fit in before
  // the right redirect; the read limit stays short to keep the silent one brief.
  StartedFlow flow =
      start(custom_payload(server), {std::chrono::seconds(10), kShortLimits.read_limit});

  std::string icon = raw_exchange(flow.port, get("/favicon.ico"));
  EXPECT_EQ(icon.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << icon;
  EXPECT_FALSE(shows_success(icon));
  // A forged state, no state, and the right state on a wrong path: path and state both have to
  // match before a code is taken.
  const std::vector<std::string> foreign = {"/callback?code=evil&state=st_forged",
                                            "/callback?code=evil",
                                            "/other?code=c&state=" + flow.state};
  for (const std::string& target : foreign) {
    std::string answer = raw_exchange(flow.port, get(target));
    EXPECT_FALSE(shows_success(answer)) << target;
    EXPECT_NE(answer.find("Sign-in not completed"), std::string::npos) << target;
  }
  // Sends nothing, so the answer comes when the read limit of 300 ms runs out.
  EXPECT_EQ(raw_exchange(flow.port, ""), sign_in_not_completed_answer("404 Not Found"));
  // Five requests have been turned away by now, and the flow still waits.
  EXPECT_EQ((*oauth_complete_body(flow.state))["status"], "pending");

  std::string answer = raw_exchange(flow.port, get("/callback?state=" + flow.state + "&code=good"));
  EXPECT_TRUE(shows_success(answer));
  auto outcome = wait_for_outcome(flow.state);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // The whole object is compared: a token reply without expiry or refresh token gives null
  // members, not absent ones.
  EXPECT_EQ(*outcome, (json{{"access_token", "AT"},
                            {"expires_at", nullptr},
                            {"refresh_token", nullptr},
                            {"status", "complete"}}));
  auto requests = server.received();
  // One request in total, so the codes of the foreign redirects were not sent to the token
  // endpoint.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].form[1].second, "good");
}

TEST(OAuthFlow, ARedirectWithTheFlowsStateEndsItWithItsFailure) {
  struct Case {
    std::string query;  // the flow's state is appended
    std::string failure;
  };
  // Once the state matches, the redirect is final, whether it brings an error or lacks a code. The
  // provider's error_description is not carried into the failure. The second row's empty query
  // leaves a redirect with nothing but the state.
  const Case cases[] = {
      {"error=access_denied&error_description=User+said+no&",
       "OAuth provider returned error: access_denied"},
      {"", "missing 'code' in callback"},
  };
  test::OAuthTokenServer server;
  for (const auto& c : cases) {
    StartedFlow flow = start(custom_payload(server));
    std::string answer =
        raw_exchange(flow.port, get("/callback?" + c.query + "state=" + flow.state));
    EXPECT_FALSE(shows_success(answer));
    auto outcome = wait_for_outcome(flow.state);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), c.failure);
    // A failure is handed out once, just as tokens are.
    EXPECT_EQ(oauth_complete_body(flow.state).error(), "unknown state token '" + flow.state + "'");
  }
  // No reply was queued for this server: neither case may get as far as an exchange.
  EXPECT_TRUE(server.received().empty());
}

TEST(OAuthFlow, AnAbandonedFlowTimesOutAndClosesItsPort) {
  // One-letter endpoints are enough, since starting doesn't check them and this flow ends before
  // it would contact the token URL.
  StartedFlow flow =
      start(json{{"auth_url", "a"}, {"token_url", "t"}, {"client_id", "c"}}, kShortLimits);
  EXPECT_FALSE(testing::port_closed(flow.port));
  auto outcome = wait_for_outcome(flow.state);
  ASSERT_FALSE(outcome.ok());
  // The message is a fixed text; the window here was 1500 ms, not five minutes.
  EXPECT_EQ(outcome.error(), "OAuth flow timed out (5 minutes)");
  EXPECT_TRUE(testing::port_closed(flow.port));
}

TEST(OAuthFlow, AWindowThatClosesAfterAForeignRedirectReportsIt) {
  StartedFlow flow =
      start(json{{"auth_url", "a"}, {"token_url", "t"}, {"client_id", "c"}}, kShortLimits);
  // A foreign state doesn't end the flow at once. The mismatch is remembered, and when the window
  // closes it is reported in place of the timeout message.
  raw_exchange(flow.port, get("/callback?code=x&state=st_other"));
  auto outcome = wait_for_outcome(flow.state);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "state mismatch (got st_other, expected " + flow.state + ")");
}

TEST(OAuthFlow, ASilentConnectionIsDroppedAndTheFlowGoesOn) {
  test::OAuthTokenServer server;
  // A null expires_in is accepted like a missing one, whereas a text there fails the parse.
  server.push_reply({200, R"({"access_token":"AT2","expires_in":null})"});
  StartedFlow flow =
      start(custom_payload(server), {std::chrono::seconds(10), kShortLimits.read_limit});
  // Connects and sends nothing: the read limit ends that connection.
  EXPECT_FALSE(shows_success(raw_exchange(flow.port, "")));
  std::string answer = raw_exchange(flow.port, get("/callback?code=c&state=" + flow.state));
  EXPECT_TRUE(shows_success(answer));
  auto outcome = wait_for_outcome(flow.state);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ((*outcome)["access_token"], "AT2");
}

TEST(OAuthFlow, ExchangeFailuresBecomeTheFlowsOutcome) {
  struct Case {
    test::OAuthTokenServer::Reply reply;
    std::string failure_prefix;
  };
  // An HTTP error puts its status and body into the failure; a reply that can't be read gives a
  // parse failure. The last row has a valid token but an expires_in of type text, which is refused
  // rather than converted, and the token must not show up in the message.
  const Case cases[] = {
      {{400, R"({"error":"invalid_grant"})"},
       R"(token exchange 400 Bad Request: {"error":"invalid_grant"})"},
      {{200, "oops"}, "parse token JSON: "},
      {{200, R"({"access_token":"SECRET1","expires_in":"3600"})"}, "parse token JSON: "},
  };
  test::OAuthTokenServer server;
  for (const auto& c : cases) {
    // The server is shared by the rows, so a reply is queued just before the flow that will use
    // it.
    server.push_reply(c.reply);
    StartedFlow flow = start(custom_payload(server));
    raw_exchange(flow.port, get("/callback?code=c&state=" + flow.state));
    auto outcome = wait_for_outcome(flow.state);
    ASSERT_FALSE(outcome.ok());
    // Just the start is compared, because the parser's own words follow the prefix.
    EXPECT_EQ(outcome.error().rfind(c.failure_prefix, 0), 0u) << outcome.error();
    EXPECT_EQ(outcome.error().find("SECRET1"), std::string::npos) << outcome.error();
  }
}

TEST(OAuthFlow, AnUnusableTokenUrlFailsTheExchange) {
  // The scheme is not checked at the start. The flow begins normally, and the unusable URL shows
  // up as a failed POST once a code has arrived.
  StartedFlow flow =
      start(json{{"auth_url", "a"}, {"token_url", "ftp://127.0.0.1/x"}, {"client_id", "c"}});
  raw_exchange(flow.port, get("/callback?code=c&state=" + flow.state));
  auto outcome = wait_for_outcome(flow.state);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().rfind("token POST: ", 0), 0u) << outcome.error();
}

TEST(OAuthFlow, AClientSecretIsSentLast) {
  test::OAuthTokenServer server;
  server.push_reply({200, R"({"access_token":"AT"})"});
  json payload = custom_payload(server);
  // The "&" and "=" would split the form field if the secret were sent unencoded; the server must
  // decode it back whole.
  payload["client_secret"] = "s3cret&=";
  StartedFlow flow = start(payload);
  // The authorization URL is opened in the user's browser, so the secret may not appear in it.
  EXPECT_EQ(flow.auth_url.find("s3cret"), std::string::npos);
  raw_exchange(flow.port, get("/callback?code=c&state=" + flow.state));
  ASSERT_TRUE(wait_for_outcome(flow.state).ok());
  auto form = server.received().at(0).form;
  ASSERT_EQ(form.size(), 6u);
  EXPECT_EQ(form[5], (std::pair<std::string, std::string>{"client_secret", "s3cret&="}));
}

TEST(OAuthStart, FlowsGetTheirOwnStateVerifierAndPort) {
  json payload{{"preset", "google"}, {"client_id", "c"}};
  // The second flow starts while the first one's listener is still open, so the two can't share a
  // port.
  StartedFlow a = start(payload, kShortLimits);
  StartedFlow b = start(payload, kShortLimits);
  EXPECT_NE(a.state, b.state);
  EXPECT_NE(a.port, b.port);
  EXPECT_EQ(a.state.size(), 24u);
  EXPECT_NE(a.auth_url.find("&state=" + a.state + "&"), std::string::npos);
  EXPECT_EQ(a.auth_url.rfind("https://accounts.google.com/o/oauth2/v2/auth?response_type=code", 0),
            0u);
  auto challenge = [](const std::string& url) {
    return url.substr(url.find("code_challenge=") + 15, 43);
  };
  // A challenge is the hash of its verifier, so different challenges mean different verifiers.
  EXPECT_NE(challenge(a.auth_url), challenge(b.auth_url));
}

TEST(OAuthStart, ASettingErrorLeavesNoFlowBehind) {
  // "custom" is not a preset name; custom endpoints are chosen by leaving the preset out.
  auto started = oauth_start_body(json{{"preset", "custom"}});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "unknown provider preset 'custom'");
}

TEST(OAuthComplete, UnknownTokensAreNamed) {
  // The loop variable is a string built from each literal, so it can be joined to the message. The
  // token is quoted without escaping: ST_X' appears as 'ST_X''.
  for (const std::string token : {"", "st_never", "ST_X'"}) {
    auto outcome = oauth_complete_body(token);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "unknown state token '" + token + "'");
  }
}

}  // namespace
}  // namespace zelvo::oauth
