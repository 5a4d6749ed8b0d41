// The sign-in commands end to end: oauth_start through the dispatcher, the curl program as the
// browser that follows the provider's redirect, a token endpoint on 127.0.0.1, oauth_complete and
// oauth_refresh.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <chrono>
#include <thread>

#include "commands/oauth_commands.h"
#include "support/command.h"
#include "support/oauth_command_call.h"
#include "support/oauth_token_server.h"

namespace zelvo {
namespace {

using nlohmann::json;
using Field = std::pair<std::string, std::string>;

// The S256 challenge of a verifier, computed here independently of the code under test.
std::string s256(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  // 32 digest bytes encode to 44 characters plus a terminating NUL, which fits in 64.
  unsigned char encoded[64] = {};
  int n = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  std::string text(reinterpret_cast<char*>(encoded), static_cast<size_t>(n));
  // Turns standard base64 into the URL-safe alphabet. Cutting at the padding sign then leaves 43
  // of the 44 characters, the length the sign-in test expects of the challenge.
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text.substr(0, text.find('='));
}

// The value of a query parameter of the consent URL.
std::string query_value(const std::string& url, const std::string& name) {
  // The leading "&" keeps a name from matching the tail of a longer one, but it also means the
  // first parameter, which follows "?", is not found. The value is returned still percent-encoded.
  size_t at = url.find("&" + name + "=");
  if (at == std::string::npos) return "";
  // Skips the name plus the "&" and "=" around it; for "state" that is 5 + 2 characters. When no
  // further "&" follows, the length runs past the end and substr clips it.
  size_t begin = at + name.size() + 2;
  return url.substr(begin, url.find('&', begin) - begin);
}

// The loopback port in the consent URL's redirect_uri ("http://127.0.0.1:{port}/callback").
std::string redirect_port(const std::string& auth_url) {
  // The redirect is compared in its percent-encoded form, because query_value doesn't decode.
  const std::string prefix = "http%3A%2F%2F127.0.0.1%3A";
  std::string redirect = query_value(auth_url, "redirect_uri");
  if (redirect.rfind(prefix, 0) != 0) return "";
  // The search for the slash after the port starts behind the prefix, which contains "%2F" itself.
  // An encoded "...%3A5000%2Fcallback" gives "5000".
  return redirect.substr(prefix.size(), redirect.find("%2F", prefix.size()) - prefix.size());
}

// The browser: curl follows the provider's redirect to the loopback listener.
test::CommandResult browse(const std::string& url) {
  // With -i the status line and headers land in the output, where the tests check them. --noproxy
  // keeps a proxy from the environment out of the loopback request, and --max-time turns a hanging
  // listener into a non-zero exit. An HTTP error status still exits with 0, since -f is not given.
  return test::run_command({"curl", "-s", "-i", "--noproxy", "*", "--max-time", "15", url});
}

class OAuthCommands : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so the endpoint's queued replies and
  // recorded requests start empty.
  test::CommandCaller commands{commands::register_oauth_commands};
  test::OAuthTokenServer endpoint;

  // The space in the client id and the URL among the scopes make the percent-encoding of the
  // consent URL visible.
  json custom_payload() const {
    return json{{"auth_url", "https://id.example.test/authorize"},
                {"token_url", endpoint.url()},
                {"client_id", "zelvo desktop"},
                {"scopes", {"openid", "https://dav.example.test/full"}}};
  }

  // Starts a flow; answers the consent URL and the state token.
  std::pair<std::string, std::string> start(const json& payload) {
    auto answer = commands.call("oauth_start", json{{"payload", payload}});
    EXPECT_TRUE(answer.value) << answer.error.value_or("");
    // EXPECT_TRUE doesn't stop the helper, so a failed start returns empty strings here and the
    // optional is not read.
    if (!answer.value) return {};
    // Exactly two keys, so nothing else about the flow, such as its code verifier, reaches the
    // caller.
    EXPECT_EQ(answer.value->size(), 2u);
    return {(*answer.value)["auth_url"], (*answer.value)["state"]};
  }

  // Asks once. A pending answer leaves the flow in place, while a final answer, tokens or error,
  // removes it, so a second call then reports an unknown state token.
  test::CommandAnswer complete(const std::string& state) {
    return commands.call("oauth_complete", json{{"stateToken", state}});
  }

  // Polls oauth_complete while it answers pending (up to 10 s).
  test::CommandAnswer wait_complete(const std::string& state) {
    // The browser may have its page before the tokens are ready, hence the polling. An error has
    // no value and so counts as not pending and is returned at once. After the deadline the last
    // pending answer is returned, and the caller's own check fails on it.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
      auto answer = complete(state);
      bool pending = answer.value && (*answer.value)["status"] == "pending";
      if (!pending || std::chrono::steady_clock::now() > until) return answer;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
};

TEST_F(OAuthCommands, SignInThroughTheLoopbackRedirectAndCollectTheTokensOnce) {
  // The reply is queued before the flow starts, so it is waiting when the redirect sets off the
  // token request.
  endpoint.push_reply({200, R"({"access_token":"ya29.access","refresh_token":"1//refresh",
                              "expires_in":3599,"token_type":"Bearer","scope":"openid"})"});
  auto [auth_url, state] = start(custom_payload());
  ASSERT_FALSE(state.empty());
  // The token is "st_" followed by 21 characters, 24 in all.
  EXPECT_EQ(state.rfind("st_", 0), 0u);
  EXPECT_EQ(state.size(), 24u);

  std::string challenge = query_value(auth_url, "code_challenge");
  std::string port = redirect_port(auth_url);
  ASSERT_FALSE(port.empty()) << auth_url;
  // Port, state and challenge differ from run to run, so they are read from the answer and put
  // back in; everything else must match exactly, including the parameter order and a space written
  // as %20, not "+".
  EXPECT_EQ(auth_url,
            "https://id.example.test/authorize?response_type=code&client_id=zelvo%20desktop"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                port + "%2Fcallback&scope=openid%20https%3A%2F%2Fdav.example.test%2Ffull&state=" +
                state + "&code_challenge=" + challenge +
                "&code_challenge_method=S256&access_type=offline&prompt=consent");
  EXPECT_EQ(challenge.size(), 43u);

  // Asked before the browser has visited, the flow reports pending and hands out nothing else.
  auto pending = complete(state);
  ASSERT_TRUE(pending.value) << pending.error.value_or("");
  EXPECT_EQ(pending.value->dump(), R"({"status":"pending"})");

  // The code holds an encoded slash and a plain "+", to show below how the callback's query is
  // decoded. The extra scope parameter must not get in the way.
  auto visit = browse("http://127.0.0.1:" + port + "/callback?code=4%2F0Ab-c+d&state=" + state +
                      "&scope=openid");
  ASSERT_EQ(visit.exit_code, 0) << visit.err;
  EXPECT_EQ(visit.out.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << visit.out;
  // The length is that of the whole page, so a change to the page's text has to change this number
  // too.
  EXPECT_NE(visit.out.find("Content-Length: 547\r\n"), std::string::npos);
  EXPECT_NE(visit.out.find("<h1>Sign-in complete</h1>"), std::string::npos);

  auto done = wait_complete(state);
  ASSERT_TRUE(done.value) << done.error.value_or("");
  EXPECT_EQ((*done.value)["status"], "complete");
  EXPECT_EQ((*done.value)["access_token"], "ya29.access");
  EXPECT_EQ((*done.value)["refresh_token"], "1//refresh");
  // Read after the flow has finished, so the clock can't be behind the moment the expiry was
  // computed. If that moment was 1000 and now is 1002, then expires_at is 4599, which is below
  // 4601 and within the 30 seconds of slack.
  auto now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
  uint64_t expires_at = (*done.value)["expires_at"];
  EXPECT_LE(expires_at, now + 3599);
  EXPECT_GE(expires_at + 30, now + 3599);
  // The JSON library sorts object keys, so access_token comes first and expires_at second.
  EXPECT_EQ(done.value->dump().rfind(R"({"access_token":"ya29.access","expires_at":)", 0), 0u);

  auto requests = endpoint.received();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].content_type, "application/x-www-form-urlencoded");
  const auto& form = requests[0].form;
  // Five fields, because this payload has no client_secret; the next test sends one and expects a
  // sixth.
  ASSERT_EQ(form.size(), 5u);
  EXPECT_EQ(form[0], (Field{"grant_type", "authorization_code"}));
  EXPECT_EQ(form[1], (Field{"code", "4/0Ab-c+d"}));  // %2F decoded, "+" kept
  EXPECT_EQ(form[2], (Field{"redirect_uri", "http://127.0.0.1:" + port + "/callback"}));
  EXPECT_EQ(form[3], (Field{"client_id", "zelvo desktop"}));
  EXPECT_EQ(form[4].first, "code_verifier");
  // PKCE allows a verifier of 43 to 128 characters.
  EXPECT_EQ(form[4].second.size(), 64u);
  // Ties both ends of the flow together: the challenge in the consent URL must be the digest of
  // the verifier that was posted with the code.
  EXPECT_EQ(s256(form[4].second), challenge);

  // The tokens can be collected once; after that the state is as unknown as one that was never
  // issued.
  auto again = complete(state);
  EXPECT_EQ(again.error, "unknown state token '" + state + "'");
  EXPECT_NE(browse("http://127.0.0.1:" + port + "/callback").exit_code, 0);  // port closed
}

TEST_F(OAuthCommands, AForeignStateShowsNoSuccessAndTheRightRedirectStillCompletes) {
  // The reply has neither an expiry nor a refresh token, and both must come back as null in the
  // final answer.
  endpoint.push_reply({200, R"({"access_token":"at-2"})"});
  json payload = custom_payload();
  payload["client_secret"] = "desktop-secret";
  auto [auth_url, state] = start(payload);
  // The secret goes to the token endpoint in the form and must not show up in the URL the browser
  // opens.
  EXPECT_EQ(auth_url.find("desktop-secret"), std::string::npos);
  std::string port = redirect_port(auth_url);

  // A callback with another state gets a 400, and the flow must survive it: the listener stays
  // open and the state stays pending.
  auto forged = browse("http://127.0.0.1:" + port + "/callback?code=evil&state=st_forged");
  ASSERT_EQ(forged.exit_code, 0) << forged.err;
  EXPECT_EQ(forged.out.find("Sign-in complete"), std::string::npos) << forged.out;
  EXPECT_EQ(forged.out.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << forged.out;
  auto icon = browse("http://127.0.0.1:" + port + "/favicon.ico");
  EXPECT_EQ(icon.out.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << icon.out;
  EXPECT_EQ(complete(state).value, (json{{"status", "pending"}}));

  // State comes before code here, the reverse of the first test, so the order of the callback's
  // parameters must not matter.
  auto visit = browse("http://127.0.0.1:" + port + "/callback?state=" + state + "&code=good");
  EXPECT_NE(visit.out.find("Sign-in complete"), std::string::npos) << visit.out;
  auto done = wait_complete(state);
  ASSERT_TRUE(done.value) << done.error.value_or("");
  EXPECT_EQ(
      done.value->dump(),
      R"({"access_token":"at-2","expires_at":null,"refresh_token":null,"status":"complete"})");

  auto requests = endpoint.received();
  // A single request, carrying the good code, shows that the forged code was not exchanged.
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].form.size(), 6u);
  EXPECT_EQ(requests[0].form[1], (Field{"code", "good"}));
  EXPECT_EQ(requests[0].form[5], (Field{"client_secret", "desktop-secret"}));
}

TEST_F(OAuthCommands, AProviderErrorEndsTheFlowWithItsCode) {
  // The preset supplies the consent address and the scopes, so the payload needs just a client id.
  auto [auth_url, state] = start(json{{"preset", "microsoft"}, {"client_id", "app"}});
  EXPECT_EQ(auth_url.rfind("https://login.microsoftonline.com/common/oauth2/v2.0/authorize?"
                           "response_type=code&client_id=app&",
                           0),
            0u);
  EXPECT_NE(auth_url.find("&scope=Calendars.ReadWrite%20Contacts.ReadWrite%20offline_access&"),
            std::string::npos);
  std::string port = redirect_port(auth_url);

  auto visit =
      browse("http://127.0.0.1:" + port +
             "/callback?error=access_denied&error_description=The+user+declined&state=" + state);
  EXPECT_EQ(visit.out.find("Sign-in complete"), std::string::npos) << visit.out;
  auto failed = wait_complete(state);
  EXPECT_EQ(failed.error, "OAuth provider returned error: access_denied");
  // A failed answer uses up the state just as a successful one does.
  EXPECT_EQ(complete(state).error, "unknown state token '" + state + "'");
  EXPECT_TRUE(endpoint.received().empty());
}

TEST_F(OAuthCommands, StartAndCompleteReportTheirArgumentAndSettingErrors) {
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  // The cases separate two layers. A missing key or a wrong type is reported as invalid args for
  // the command, while a payload that is present but incomplete names the first missing setting. A
  // null payload counts as present, so it yields "missing auth_url"; the google preset fills in
  // the addresses, so the client id is what is missing there.
  const Case cases[] = {
      {"oauth_start", json::object(),
       "invalid args `payload` for command `oauth_start`: command oauth_start missing required "
       "key payload"},
      {"oauth_start", json{{"payload", nullptr}}, "missing auth_url"},
      {"oauth_start", json{{"payload", {{"preset", "custom"}}}},
       "unknown provider preset 'custom'"},
      {"oauth_start", json{{"payload", {{"preset", "google"}}}}, "missing client_id"},
      {"oauth_complete", json::object(),
       "invalid args `stateToken` for command `oauth_complete`: command oauth_complete missing "
       "required key stateToken"},
      {"oauth_complete", json{{"stateToken", 5}},
       "invalid args `stateToken` for command `oauth_complete`: invalid type: integer `5`, "
       "expected a string"},
      {"oauth_complete", json{{"stateToken", "st_never_issued"}},
       "unknown state token 'st_never_issued'"},
      {"oauth_refresh", json{{"payload", json::object()}}, "missing token_url"},
  };
  for (const auto& c : cases) {
    auto answer = commands.call(c.command, c.args);
    // The error is optional, so a call that unexpectedly succeeds compares unequal and fails the
    // case.
    EXPECT_EQ(answer.error, c.error) << c.command << " " << c.args.dump();
  }
}

TEST_F(OAuthCommands, RefreshAnswersNewTokensKeepsTheSentRefreshTokenAndReportsErrorReplies) {
  // The endpoint gives out its replies in the order queued, one for each of the three refresh
  // calls below.
  endpoint.push_reply({200, R"({"access_token":"fresh","expires_in":3600})"});
  endpoint.push_reply({200, R"({"access_token":"fresh2","refresh_token":"rotated"})"});
  endpoint.push_reply({400, R"({"error":"invalid_grant","error_description":"Bad Request"})"});
  json payload{{"token_url", endpoint.url()},
               {"client_id", "zelvo desktop"},
               {"client_secret", ""},
               {"refresh_token", "1//old"}};

  auto kept = commands.call("oauth_refresh", json{{"payload", payload}});
  ASSERT_TRUE(kept.value) << kept.error.value_or("");
  EXPECT_EQ((*kept.value)["access_token"], "fresh");
  // The first reply names no refresh token, so the one that was sent is returned and the caller
  // still has one to store.
  EXPECT_EQ((*kept.value)["refresh_token"], "1//old");
  EXPECT_TRUE((*kept.value)["expires_at"].is_number_unsigned());

  auto rotated = commands.call("oauth_refresh", json{{"payload", payload}});
  ASSERT_TRUE(rotated.value) << rotated.error.value_or("");
  // A refresh token in the reply replaces the sent one. Without expires_in the expiry is null, and
  // unlike oauth_complete the answer has no status key.
  EXPECT_EQ(rotated.value->dump(),
            R"({"access_token":"fresh2","expires_at":null,"refresh_token":"rotated"})");

  auto refused = commands.call("oauth_refresh", json{{"payload", payload}});
  EXPECT_EQ(
      refused.error,
      R"(refresh 400 Bad Request: {"error":"invalid_grant","error_description":"Bad Request"})");

  auto requests = endpoint.received();
  // One request for each call, so the refused refresh is not repeated.
  ASSERT_EQ(requests.size(), 3u);
  // The form is compared as a whole, order included; client_secret is not among its fields.
  EXPECT_EQ(requests[0].form, (std::vector<Field>{{"grant_type", "refresh_token"},
                                                  {"refresh_token", "1//old"},
                                                  {"client_id", "zelvo desktop"}}));
}

}  // namespace
}  // namespace zelvo
