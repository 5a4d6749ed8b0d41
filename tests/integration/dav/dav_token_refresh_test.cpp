// An account signed in with OAuth against a DAV server that demands a bearer token: the token is
// refreshed at a local token endpoint before the request, written to accounts.db (secrets in the
// keyring peer) and to the running account, and a failing refresh stops the request.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/accounts_db.h"
#include "integration/dav/dav_harness.h"
#include "oauth/tokens.h"
#include "support/peers.h"
#include "support/scoped_env.h"
#include "unit/dav/test_http_server.h"

namespace zelvo::test {
namespace {

using nlohmann::json;

class DavTokenRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override { use_keyring_peer(); }

  // Saves the account and also returns it, so that the database and the harness start from the
  // same tokens and a test can check afterwards what happened to each copy.
  records::AccountConfig oauth_account(const std::string& dav_url, const std::string& token_url,
                                       const std::string& refresh_token) {
    records::AccountConfig config;
    config.id = random_id();
    config.name = "oauth";
    config.email = "user@example.com";
    config.username = "user@example.com";
    config.caldav_url = dav_url;
    config.oauth2_token = "expiring-access";
    config.oauth2_refresh_token = refresh_token;
    config.oauth2_client_id = "client-id";
    config.oauth2_client_secret = "client-secret";
    config.oauth2_token_url = token_url;
    // The token is still valid for 20 seconds, so a refresh seen in these tests was made ahead of
    // the expiry, not after it.
    config.oauth2_token_expires_at = oauth::unix_now_seconds() + 20;
    auto db = core::open_accounts_db();
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // here and the if keeps an unopened database from being dereferenced.
    EXPECT_TRUE(db);
    if (db) {
      EXPECT_TRUE(core::save_account_config(*db, config));
    }
    return config;
  }

  TempFolder data_home_;
  // Members are built in order, so the folder has to be declared before the variable that takes
  // its path.
  ScopedEnv data_home_env_{"XDG_DATA_HOME", data_home_.path()};
};

// Accepts just the access token that the token endpoint hands out. The stored "expiring-access"
// would get 401, so a calendar in the reply proves that the request carried the refreshed token.
TestHttpServer::Handler bearer_dav() {
  return [](const HttpRequest& r) {
    if (r.header("Authorization") != "Bearer refreshed-access") {
      return HttpReply{401, "bearer token required"};
    }
    // A Depth 0 request gets an empty multistatus; any other depth gets the single calendar
    // "Work".
    if (r.header("Depth") == "0") return HttpReply{207, "<multistatus xmlns=\"DAV:\"/>"};
    return HttpReply{207,
                     "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                     "<d:response><d:href>/cal/work/</d:href>"
                     "<d:propstat><d:prop><d:resourcetype><c:calendar/></d:resourcetype>"
                     "<d:displayname>Work</d:displayname></d:prop>"
                     "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
                     "</d:multistatus>"};
  };
}

TEST_F(DavTokenRefreshTest, ExpiringTokenIsRefreshedAndStored) {
  // Atomic because the server's handler counts while the test runs in other threads.
  std::atomic<int> refreshes{0};
  TestHttpServer token_endpoint([&](const HttpRequest& r) {
    ++refreshes;
    // The delay keeps the first refresh open while the other callers arrive. Without it they might
    // find the token already renewed, and a count of one would say little about simultaneous
    // callers.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Both the refresh token and the client secret must arrive in the form body; otherwise the 400
    // makes the calls fail.
    if (r.body.find("refresh_token=first-refresh") == std::string::npos ||
        r.body.find("client_secret=client-secret") == std::string::npos) {
      return HttpReply{400, "{\"error\":\"invalid_grant\"}"};
    }
    // The refresh token changes too, so the old one must be replaced along with the access token.
    return HttpReply{200,
                     "{\"access_token\":\"refreshed-access\",\"token_type\":\"Bearer\","
                     "\"expires_in\":3600,\"refresh_token\":\"rotated-refresh\"}",
                     {{"Content-Type", "application/json"}}};
  });
  TestHttpServer dav(bearer_dav());
  auto config = oauth_account(dav.url("/cal/"), token_endpoint.url("/token"), "first-refresh");
  DavHarness harness;
  harness.add_account(config);

  // Several commands find the token due at once: one refresh serves them all.
  std::vector<std::thread> callers;
  // The vector has its full size before the threads start, and each thread writes its own element,
  // so no lock is needed. The index is captured by value because the loop goes on changing it.
  std::vector<json> replies(4);
  for (size_t i = 0; i < replies.size(); ++i) {
    callers.emplace_back([&, i] {
      replies[i] = harness.call("caldav_get_calendars", {{"accountId", config.id}});
    });
  }
  for (auto& t : callers) t.join();
  for (const auto& reply : replies) {
    ASSERT_TRUE(reply.is_array()) << reply;
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0]["name"], "Work");
  }
  EXPECT_EQ(refreshes.load(), 1);

  // The database is opened anew, so these checks see what was really stored.
  auto db = core::open_accounts_db();
  ASSERT_TRUE(db);
  auto stored = core::load_account_config(*db, config.id);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->oauth2_token, "refreshed-access");
  EXPECT_EQ(stored->oauth2_refresh_token, "rotated-refresh");
  ASSERT_TRUE(stored->oauth2_token_expires_at);
  // The reply grants 3600 seconds; asking for 3500 leaves 100 seconds for the time between the
  // refresh and this line.
  EXPECT_GE(*stored->oauth2_token_expires_at, oauth::unix_now_seconds() + 3500);
  EXPECT_EQ(stored->oauth2_client_secret, "client-secret");

  // The running account is checked apart from the database, since saving alone would leave later
  // commands with the old token.
  auto accounts = harness.state().accounts->read();
  const auto* entry = app::bridge_find_account(*accounts, config.id);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->config.oauth2_token, "refreshed-access");
  EXPECT_EQ(entry->config.oauth2_refresh_token, "rotated-refresh");
}

TEST_F(DavTokenRefreshTest, AFailingRefreshStopsTheRequest) {
  TestHttpServer token_endpoint([](const HttpRequest&) {
    return HttpReply{400, "{\"error\":\"invalid_grant\"}"};
  });
  TestHttpServer dav(bearer_dav());
  auto config = oauth_account(dav.url("/cal/"), token_endpoint.url("/token"), "revoked");
  DavHarness harness;
  harness.add_account(config);
  json reply = harness.call("caldav_get_events", {{"accountId", config.id},
                                                  {"calendarId", dav.url("/cal/")},
                                                  {"from", "20250101"},
                                                  {"to", "20250201"}});
  // The endpoint's status and its body both reach the caller in the error text.
  EXPECT_EQ(
      reply,
      json({{"error", "token refresh: refresh 400 Bad Request: {\"error\":\"invalid_grant\"}"}}));
  // The refresh comes before any contact with the DAV server, so its failure leaves that server
  // without a single request.
  EXPECT_TRUE(dav.requests().empty());
  auto db = core::open_accounts_db();
  ASSERT_TRUE(db);
  auto stored = core::load_account_config(*db, config.id);
  ASSERT_TRUE(stored);
  // A failed refresh must not overwrite what was stored: both old tokens are still there.
  EXPECT_EQ(stored->oauth2_token, "expiring-access");
  EXPECT_EQ(stored->oauth2_refresh_token, "revoked");
}

}  // namespace
}  // namespace zelvo::test
