// What the DAV integration tests share: the commands behind a dispatcher with real backends, the
// Radicale peer's addresses, and collections made on it for one test.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>

#include "app/dispatcher.h"
#include "records/account_config.h"
#include "unit/dav/test_http_server.h"

namespace zelvo::test {

// The eleven calendar and contacts commands over a BridgeState whose DAV factory is the real one.
class DavHarness {
 public:
  DavHarness();

  // Registers (or re-registers) the account.
  void add_account(records::AccountConfig config);
  // The command's value, or {"error": text}.
  nlohmann::json call(const std::string& name, nlohmann::json args);
  app::BridgeState& state() { return *state_; }

 private:
  app::CommandTable table_;
  std::optional<app::BridgeState> state_;
};

// A fresh UUID v4 text.
std::string random_id();

// The Radicale peer's base URL ("http://127.0.0.1:PORT/"), and its user.
std::string radicale_url();
std::string radicale_user();
std::string radicale_password();

// An account of the Radicale user with the given DAV URLs.
records::AccountConfig radicale_account(const std::optional<std::string>& caldav,
                                        const std::optional<std::string>& carddav);

// Makes a calendar (MKCALENDAR) or an address book (extended MKCOL) named `name` under the user's
// home with a display name (and colour); returns its URL. The test fails when the server refuses.
std::string make_calendar(const std::string& name, const std::string& display_name,
                          const std::string& color);
std::string make_addressbook(const std::string& name, const std::string& display_name);

// The Radicale peer's answer to the request (502 when it could not be reached).
HttpReply forward_to_peer(const HttpRequest& request);

// A plain HTTP server in front of the Radicale peer that forwards every request and keeps a copy,
// so that a test sees which requests the client sent.
class RecordingProxy {
 public:
  RecordingProxy();
  // The proxy's address for a path of the peer ("/user1/" ...).
  std::string url(const std::string& path = "/") const { return server_.url(path); }
  std::vector<HttpRequest> requests() { return server_.requests(); }
  void clear() { server_.clear_requests(); }

 private:
  TestHttpServer server_;
};

// The body of a GET of the URL with the user's credentials ("" and a failure when not 200).
std::string fetch(const std::string& url,
                  std::chrono::milliseconds limit = std::chrono::seconds(60));

// Runs curl against the peer with the user's credentials; returns the HTTP status it printed.
int curl_status(const std::vector<std::string>& arguments);

}  // namespace zelvo::test
