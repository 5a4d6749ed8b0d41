// The caldav_* and carddav_* commands through the dispatcher: the frame (arguments, look-up,
// not-configured accounts), reply shapes, the running account's refreshed tokens and the debug
// PROPFIND.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands/caldav_commands.h"
#include "commands/carddav_commands.h"
#include "dav/caldav_adapter.h"
#include "oauth/tokens.h"
#include "support/fake_backends.h"
#include "support/recording_responder.h"
#include "support/scoped_env.h"
#include "unit/dav/test_http_server.h"

namespace zelvo {
namespace {

using nlohmann::json;
using test::HttpReply;
using test::HttpRequest;
using test::TestHttpServer;

// Runs commands as the page would, by name and JSON arguments through the dispatcher, and compares
// the JSON that comes back. The fixture fills one command table and a bridge state whose mail side
// is a fake, while the DAV side is the real adapter talking HTTP to servers that the tests script.
// A test first registers an account with add_account(), then uses call(), which waits for the
// answer and folds errors into the same JSON type as values. What the servers received, and the
// account held in the state, are looked at afterwards.
constexpr const char* kAccount = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A complete event: the argument tests take single fields away and expect an error naming the gap,
// so a field the command requires must be present here, even if empty.
const json kEvent = {{"uid", "e1"},       {"calendar_id", "c"}, {"summary", "s"},
                     {"description", ""}, {"location", ""},     {"start", "20250101T100000Z"},
                     {"end", ""},         {"all_day", false},   {"attendees", json::array()},
                     {"status", ""},      {"ical_raw", ""}};

const json kContact = {{"uid", "c1"},
                       {"addressbook_id", "b"},
                       {"full_name", "A"},
                       {"first_name", ""},
                       {"last_name", ""},
                       {"emails", json::array()},
                       {"phones", json::array()},
                       {"organization", ""},
                       {"title", ""},
                       {"addresses", json::array()},
                       {"notes", ""},
                       {"vcard_raw", ""}};

// Each test gets its own table, state and data folder, so accounts registered in one are not seen
// by the next.
class DavCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    commands::register_caldav_commands(table_);
    commands::register_carddav_commands(table_);
    auto factories = std::make_shared<app::BackendFactories>();
    // Registering an account needs a mail backend too; the fake lets that happen without a mail
    // server.
    factories->mail = [](const records::AccountConfig&) {
      return std::make_shared<test::FakeMail>();
    };
    factories->dav = &dav::make_caldav_adapter;
    state_.emplace(app::make_bridge_state({}, factories));
  }

  // The write access ends when this returns, before a test runs its first command.
  void add_account(records::AccountConfig config) {
    auto accounts = state_->accounts->write();
    app::bridge_register_account(*accounts, std::move(config), *state_->factories);
  }

  // The command's reply: its value, or its error text as a JSON string under "error".
  json call(const std::string& name, json args) {
    // An error is looked for first, then a value. On a timeout both are empty, so the caller gets
    // the string "no answer" and its own comparison fails as well, instead of the test hanging.
    auto responder = std::make_shared<test::RecordingResponder>();
    EXPECT_TRUE(app::invoke_dispatcher(table_, *state_,
                                       app::Call{name, std::move(args), "main", responder}));
    EXPECT_TRUE(responder->wait(std::chrono::seconds(30)));
    if (auto error = responder->error()) return json{{"error", *error}};
    return responder->value().value_or(json("no answer"));
  }

  // With no arguments the account has no DAV address at all, which is the not-configured case. The
  // user name and password also determine the Basic header that DebugPropfind expects, so change
  // them together.
  static records::AccountConfig config(std::optional<std::string> caldav = std::nullopt,
                                       std::optional<std::string> carddav = std::nullopt) {
    records::AccountConfig c;
    c.id = kAccount;
    c.username = "user1";
    c.password = "secret";
    c.caldav_url = std::move(caldav);
    c.carddav_url = std::move(carddav);
    return c;
  }

  // The order of these members matters: the folder must exist before its path goes into the
  // variable, and on destruction the state goes first, then the variable is restored, then the
  // folder is removed.
  test::TempFolder data_home_;
  test::ScopedEnv data_home_env_{"XDG_DATA_HOME", data_home_.path()};
  app::CommandTable table_;
  std::optional<app::BridgeState> state_;
};

// The tests below call six caldav_* and five carddav_* names, which together make the eleven;
// adding a command changes this number.
TEST_F(DavCommandsTest, RegistersElevenCommands) {
  EXPECT_EQ(table_.size(), 11u);
}

// Without an address, reading gives an empty list but changing something is an error, so an edit
// is not silently lost. The dates "a" and "b" show that the range is not judged in this case.
TEST_F(DavCommandsTest, AccountWithoutDavUrls) {
  add_account(config());
  const json id = {{"accountId", kAccount}};
  EXPECT_EQ(call("caldav_get_calendars", id), json::array());
  EXPECT_EQ(call("carddav_get_addressbooks", id), json::array());
  EXPECT_EQ(call("caldav_get_events",
                 {{"accountId", kAccount}, {"calendarId", "x"}, {"from", "a"}, {"to", "b"}}),
            json::array());
  EXPECT_EQ(call("carddav_get_contacts", {{"accountId", kAccount}, {"addressbookId", "x"}}),
            json::array());
  const json not_configured = {{"error", "not configured"}};
  EXPECT_EQ(call("caldav_create_event",
                 {{"accountId", kAccount}, {"calendarId", "x"}, {"event", kEvent}}),
            not_configured);
  EXPECT_EQ(call("caldav_update_event",
                 {{"accountId", kAccount}, {"calendarId", "x"}, {"uid", "u"}, {"event", kEvent}}),
            not_configured);
  EXPECT_EQ(
      call("caldav_delete_event", {{"accountId", kAccount}, {"calendarId", "x"}, {"uid", "u"}}),
      not_configured);
  EXPECT_EQ(call("carddav_create_contact",
                 {{"accountId", kAccount}, {"addressbookId", "x"}, {"contact", kContact}}),
            not_configured);
  EXPECT_EQ(
      call("carddav_update_contact",
           {{"accountId", kAccount}, {"addressbookId", "x"}, {"uid", "u"}, {"contact", kContact}}),
      not_configured);
  EXPECT_EQ(call("carddav_delete_contact",
                 {{"accountId", kAccount}, {"addressbookId", "x"}, {"uid", "u"}}),
            not_configured);
}

TEST_F(DavCommandsTest, ArgumentsAreReadBeforeTheAccountIsLookedUp) {
  EXPECT_EQ(call("caldav_get_calendars", {{"accountId", "missing"}}),
            (json{{"error", "account not found"}}));
  EXPECT_EQ(call("caldav_update_event",
                 {{"accountId", "missing"}, {"calendarId", "c"}, {"uid", "u"}, {"event", kEvent}}),
            (json{{"error", "account not found"}}));
  // Both the account and the event are wrong here, and the expected error is the one about the
  // event: this is what fixes the order of the two checks.
  json bad_event = kEvent;
  bad_event.erase("ical_raw");
  EXPECT_EQ(
      call("caldav_update_event",
           {{"accountId", "missing"}, {"calendarId", "c"}, {"uid", "u"}, {"event", bad_event}}),
      (json{{"error",
             "invalid args `event` for command `caldav_update_event`: missing field "
             "`ical_raw`"}}));
  // Only the start of the message is compared: rfind with position 0 gives 0 exactly when the text
  // begins with this prefix.
  EXPECT_EQ(call("carddav_create_contact",
                 {{"accountId", kAccount}, {"addressbookId", "b"}, {"contact", "text"}})["error"]
                .get<std::string>()
                .rfind("invalid args `contact` for command `carddav_create_contact`: ", 0),
            0u);
  // "from" and "to" are missing as well, yet the error must name calendarId.
  EXPECT_EQ(call("caldav_get_events", {{"accountId", kAccount}, {"calendarId", 5}}),
            (json{{"error",
                   "invalid args `calendarId` for command `caldav_get_events`: invalid type: "
                   "integer `5`, expected a string"}}));
}

TEST_F(DavCommandsTest, ListRepliesAndTheirKeys) {
  // One collection is both calendar and address book, so the same answer serves both commands.
  // Requests with Depth 0 get an empty multistatus, and only the others see the collection.
  TestHttpServer server([](const HttpRequest& r) {
    if (r.header("Depth") == "0") return HttpReply{207, "<multistatus xmlns=\"DAV:\"/>"};
    return HttpReply{
        207,
        "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\" "
        "xmlns:card=\"urn:ietf:params:xml:ns:carddav\"><d:response><d:href>/u/cal/</"
        "d:href><d:propstat><d:prop>"
        "<d:resourcetype><c:calendar/><card:addressbook/></d:resourcetype>"
        "<d:displayname>Both</d:displayname></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
        "</d:propstat></d:response></d:multistatus>"};
  });
  add_account(config(server.url("/u/"), server.url("/u/")));
  // The text is compared, so the key set is exact: a calendar without a colour has "color" as
  // null, while an address book has no such key. The ids are full URLs although the server sent a
  // bare path.
  EXPECT_EQ(call("caldav_get_calendars", {{"accountId", kAccount}}).dump(),
            "[{\"color\":null,\"id\":\"" + server.url("/u/cal/") +
                "\",\"name\":\"Both\",\"writable\":true}]");
  EXPECT_EQ(call("carddav_get_addressbooks", {{"accountId", kAccount}}).dump(),
            "[{\"id\":\"" + server.url("/u/cal/") + "\",\"name\":\"Both\",\"writable\":true}]");
}

TEST_F(DavCommandsTest, ARefreshedTokenReachesTheRunningAccount) {
  TestHttpServer token_endpoint([](const HttpRequest&) {
    return HttpReply{200,
                     "{\"access_token\":\"fresh\",\"expires_in\":3600,"
                     "\"refresh_token\":\"rotated\"}",
                     {{"Content-Type", "application/json"}}};
  });
  // Only the new token is accepted, so neither the stale one nor the account's password can
  // produce the empty list expected below.
  TestHttpServer dav([](const HttpRequest& r) {
    if (r.header("Authorization") != "Bearer fresh") return HttpReply{401, ""};
    return HttpReply{207, "<multistatus xmlns=\"DAV:\"/>"};
  });
  auto c = config(dav.url("/cal/"));
  c.oauth2_token = "stale";
  c.oauth2_refresh_token = "first";
  c.oauth2_client_id = "client";
  c.oauth2_token_url = token_endpoint.url("/token");
  // Expired ten seconds ago, so a refresh is due before the token is used.
  c.oauth2_token_expires_at = oauth::unix_now_seconds() - 10;
  add_account(c);
  EXPECT_EQ(call("caldav_get_events", {{"accountId", kAccount},
                                       {"calendarId", dav.url("/cal/")},
                                       {"from", "20250101"},
                                       {"to", "20250201"}}),
            json::array());
  // Looked at only after the command has answered, since the refresh happens while it runs.
  auto accounts = state_->accounts->read();
  const auto* entry = app::bridge_find_account(*accounts, kAccount);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->config.oauth2_token, "fresh");
  EXPECT_EQ(entry->config.oauth2_refresh_token, "rotated");
  ASSERT_TRUE(entry->config.oauth2_token_expires_at);
  // The endpoint grants 3600 seconds; asking for more than 3000 leaves ten minutes of slack for a
  // slow run.
  EXPECT_GT(*entry->config.oauth2_token_expires_at, oauth::unix_now_seconds() + 3000);
}

TEST_F(DavCommandsTest, DebugPropfind) {
  TestHttpServer server([](const HttpRequest& r) {
    return HttpReply{r.target == "/denied/" ? 401 : 207, "answer to " + r.target};
  });
  add_account(config(server.url("/u/")));
  json reply = call("caldav_debug_propfind", {{"accountId", kAccount}, {"url", server.url("/u/")}});
  EXPECT_EQ(reply["status"], 207);
  EXPECT_EQ(reply["response_body"], "answer to /u/");
  // No body was given, so this is the length of the command's default one; editing that default
  // means updating the number.
  EXPECT_EQ(reply["request_body"].get<std::string>().size(), 234u);
  // Keys are written in sorted order, so this also fails if a key sorting before "request_body" is
  // added.
  EXPECT_EQ(reply.dump().find("{\"request_body\""), 0u);
  auto sent = server.requests().back();
  EXPECT_EQ(sent.method, "PROPFIND");
  EXPECT_EQ(sent.header("Depth"), "1");
  EXPECT_EQ(sent.header("Authorization"), "Basic dXNlcjE6c2VjcmV0");
  EXPECT_EQ(sent.body, reply["request_body"]);

  // An empty body given explicitly is sent empty, not replaced by the default, and a 401 comes
  // back as an ordinary reply with its status, not as an error.
  reply = call(
      "caldav_debug_propfind",
      {{"accountId", kAccount}, {"url", server.url("/denied/")}, {"depth", "0"}, {"body", ""}});
  EXPECT_EQ(reply["status"], 401);
  EXPECT_EQ(reply["request_body"], "");
  EXPECT_EQ(server.requests().back().header("Depth"), "0");
  EXPECT_EQ(server.requests().back().body, "");

  // Both of the next two calls must be refused before anything is sent, so the count has to be the
  // same after them.
  const size_t sent_before = server.requests().size();
  // The line break would otherwise start a second header line in the request.
  reply = call("caldav_debug_propfind",
               {{"accountId", kAccount}, {"url", server.url("/u/")}, {"depth", "1\nX-A: b"}});
  EXPECT_TRUE(reply.contains("error")) << reply;
  // This host is not the account's; the exact error text shows that the refusal is about the
  // credentials and not a failed connection.
  reply = call("caldav_debug_propfind",
               {{"accountId", kAccount}, {"url", "http://192.0.2.1:9/elsewhere/"}});
  EXPECT_EQ(reply["error"],
            "credentials not sent: http://192.0.2.1:9/elsewhere/ is not on this account's DAV "
            "server");
  EXPECT_EQ(server.requests().size(), sent_before);
  EXPECT_EQ(call("caldav_debug_propfind", {{"accountId", "nobody"}, {"url", server.url("/u/")}}),
            (json{{"error", "account not found"}}));
}

}  // namespace
}  // namespace zelvo
