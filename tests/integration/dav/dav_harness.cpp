/*
 * Runs calendar and contacts commands in-process against a live Radicale peer and gives tests
 * direct HTTP access to the same data. A test makes a collection, puts its URL into an account
 * config, registers that account with the harness and then calls commands by name. Peer address
 * and credentials are looked up again on each use, so collections, accounts and direct requests
 * agree on the user as long as the environment stays the same. Failed checks are recorded with
 * EXPECT, so helpers still return a value and the test runs on.
 */
#include "integration/dav/dav_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "base/uuid.h"
#include "commands/caldav_commands.h"
#include "commands/carddav_commands.h"
#include "dav/caldav_adapter.h"
#include "dav/request.h"
#include "platform/http/http_client.h"
#include "support/command.h"
#include "support/fake_backends.h"
#include "support/peers.h"
#include "support/recording_responder.h"

namespace zelvo::test {

DavHarness::DavHarness() {
  commands::register_caldav_commands(table_);
  commands::register_carddav_commands(table_);
  auto factories = std::make_shared<app::BackendFactories>();
  // Mail is faked whatever the config says, so only the DAV side needs a server.
  factories->mail = [](const records::AccountConfig&) { return std::make_shared<FakeMail>(); };
  factories->dav = &dav::make_caldav_adapter;
  // The state can only be built once the factories are filled in, hence the optional. The other
  // methods dereference it unchecked, relying on this line.
  state_.emplace(app::make_bridge_state({}, factories));
}

void DavHarness::add_account(records::AccountConfig config) {
  auto accounts = state_->accounts->write();
  app::bridge_register_account(*accounts, std::move(config), *state_->factories);
}

nlohmann::json DavHarness::call(const std::string& name, nlohmann::json args) {
  // Ownership is shared with the call, so a command that answers after the wait has ended still
  // has a live responder.
  auto responder = std::make_shared<RecordingResponder>();
  EXPECT_TRUE(
      app::invoke_dispatcher(table_, *state_, app::Call{name, std::move(args), "main", responder}));
  EXPECT_TRUE(responder->wait(std::chrono::seconds(120))) << name << " did not answer";
  // A command error is returned as data and does not fail the test, so callers can assert on the
  // text. After a timeout with neither error nor value, the result is the JSON string "no answer".
  if (auto error = responder->error()) return nlohmann::json{{"error", *error}};
  return responder->value().value_or(nlohmann::json("no answer"));
}

std::string random_id() {
  return base::new_uuid_v4();
}

std::string radicale_url() {
  return peer_value("radicale", "DAV_URL");
}
namespace {
// A test that compares whole listings sets ZELVO_RADICALE_ACCOUNT to a number of its own, so that
// collections other tests make meanwhile never show in them.
std::string radicale_key(const std::string& key) {
  const char* account = std::getenv("ZELVO_RADICALE_ACCOUNT");
  // With the variable set to 3, "USER" becomes "USER3" and "PASS" becomes "PASS3"; unset, the keys
  // stay as they are.
  return account == nullptr ? key : key + account;
}
}  // namespace

std::string radicale_user() {
  return peer_value("radicale", radicale_key("USER"));
}
std::string radicale_password() {
  return peer_value("radicale", radicale_key("PASS"));
}

records::AccountConfig radicale_account(const std::optional<std::string>& caldav,
                                        const std::optional<std::string>& carddav) {
  records::AccountConfig config;
  // A new id per call keeps accounts apart even when they share the same user and URLs.
  config.id = random_id();
  config.name = "radicale";
  config.email = "user1@example.com";
  config.username = radicale_user();
  config.password = radicale_password();
  config.caldav_url = caldav;
  config.carddav_url = carddav;
  return config;
}

namespace {

std::string make_collection(const std::string& method, const std::string& name,
                            const std::string& body) {
  const std::string url = radicale_url() + radicale_user() + "/" + name + "/";
  platform::http::Client client;
  platform::http::Request request;
  request.method = method;
  request.url = url;
  request.headers = {
      {"Content-Type", "application/xml; charset=utf-8"},
      {"Authorization", dav::basic_authorization(radicale_user(), radicale_password())}};
  request.body = body;
  auto reply = client.send(request);
  EXPECT_TRUE(reply) << (reply ? "" : reply.error());
  if (reply) {
    // Only 201 Created passes. A name that already exists is refused, so tests need distinct
    // names, for instance from random_id.
    EXPECT_EQ(reply->status, 201) << method << " " << url << ": " << reply->body;
  }
  return url;
}

}  // namespace

std::string make_calendar(const std::string& name, const std::string& display_name,
                          const std::string& color) {
  return make_collection("MKCALENDAR", name,
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                         "<C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
                         "xmlns:I=\"http://apple.com/ns/ical/\"><D:set><D:prop><D:displayname>" +
                             display_name + "</D:displayname><I:calendar-color>" + color +
                             "</I:calendar-color></D:prop></D:set></C:mkcalendar>");
}

std::string make_addressbook(const std::string& name, const std::string& display_name) {
  // The resource type in the body is what makes this an address book; a bare MKCOL would create a
  // plain collection.
  return make_collection(
      "MKCOL", name,
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<D:mkcol xmlns:D=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop>"
      "<D:resourcetype><D:collection/><CR:addressbook/></D:resourcetype><D:displayname>" +
          display_name + "</D:displayname></D:prop></D:set></D:mkcol>");
}

HttpReply forward_to_peer(const HttpRequest& request) {
  std::string origin = radicale_url();
  // The target brings its own leading slash, so the base URL's trailing one is dropped to avoid a
  // double slash.
  origin.pop_back();
  platform::http::Request forwarded;
  forwarded.method = request.method;
  forwarded.url = origin + request.target;
  // Only these request headers reach the peer. A test that depends on another one must add it
  // here, or the peer will never see it.
  for (const char* name : {"Authorization", "Content-Type", "Depth", "If-Match", "If-None-Match"}) {
    if (auto value = request.header(name)) forwarded.headers.push_back({name, *value});
  }
  if (!request.body.empty()) forwarded.body = request.body;
  platform::http::Client client;
  auto reply = client.send(forwarded);
  if (!reply) return HttpReply{502, reply.error()};
  HttpReply answer{static_cast<int>(reply->status), reply->body};
  // Status and body pass through, but of the reply headers only these two do; ETag lets clients
  // make later If-Match requests.
  for (const char* name : {"Content-Type", "ETag"}) {
    if (auto value = platform::http::find_header(reply->headers, name)) {
      answer.headers.emplace_back(name, *value);
    }
  }
  return answer;
}

RecordingProxy::RecordingProxy() : server_(&forward_to_peer) {}

std::string fetch(const std::string& url, std::chrono::milliseconds limit) {
  platform::http::Client client;
  platform::http::Request request;
  request.url = url;
  request.timeout = limit;
  request.headers = {
      {"Authorization", dav::basic_authorization(radicale_user(), radicale_password())}};
  auto reply = client.send(request);
  EXPECT_TRUE(reply && reply->status == 200) << url;
  // An empty result can also be a 200 with an empty body; only the recorded failure tells the two
  // apart.
  return reply && reply->status == 200 ? reply->body : "";
}

int curl_status(const std::vector<std::string>& arguments) {
  // The body goes to /dev/null, leaving just the status code on stdout, and "--noproxy *" ignores
  // proxy settings from the environment. The caller's arguments come last and must include the
  // URL.
  std::vector<std::string> argv = {
      "curl",         "-s",        "-o", "/dev/null", "-w",
      "%{http_code}", "--noproxy", "*",  "-u",        radicale_user() + ":" + radicale_password()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const CommandResult result = run_command(argv);
  // Without a fail option curl exits 0 even for a 404, so this check catches transport errors, not
  // HTTP refusals.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out.empty() ? 0 : std::stoi(result.out);
}

}  // namespace zelvo::test
