#include "dav/debug_propfind.h"

#include <fmt/format.h>

#include "dav/request.h"
#include "dav/url.h"

namespace zelvo::dav {

namespace http = platform::http;

const char* const kDebugPropfindBody =
    "<?xml version=\"1.0\"?>\n"
    "<propfind xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
    "xmlns:I=\"http://apple.com/ns/ical/\">\n"
    "  <prop><resourcetype/><displayname/><I:calendar-color/>"
    "<C:supported-calendar-component-set/></prop>\n"
    "</propfind>";

namespace {

bool on_account_origin(const records::AccountConfig& config, const std::string& url) {
  auto origin = url_origin(url);
  if (!origin) return false;
  for (const auto& own : {config.caldav_url, config.carddav_url}) {
    if (own && url_origin(*own) == origin) return true;
  }
  return false;
}

}  // namespace

Result<nlohmann::json> debug_propfind(const records::AccountConfig& config,
                                      const CalDavAdapter* adapter, const std::string& url,
                                      const std::optional<std::string>& depth,
                                      const std::optional<std::string>& body) {
  if (!on_account_origin(config, url) &&
      (adapter == nullptr || !adapter->sends_credentials_to(url))) {
    return err(fmt::format("credentials not sent: {} is not on this account's DAV server", url));
  }
  const std::string request_body = body.value_or(kDebugPropfindBody);
  http::Request request;
  request.method = "PROPFIND";
  request.url = url;
  request.timeout = kDavRequestLimit;
  request.headers = {{"Content-Type", "application/xml; charset=utf-8"},
                     {"Depth", depth.value_or("1")}};
  request.headers.push_back(
      {"Authorization", config.oauth2_token
                            ? "Bearer " + *config.oauth2_token
                            : basic_authorization(config.username, config.password)});
  request.body = request_body;
  http::Client client;
  http::Outcome outcome = client.exchange(request);
  if (!outcome.ok()) return err(outcome.failure().message);
  return nlohmann::json{{"request_body", request_body},
                        {"response_body", reply_text(outcome.response())},
                        {"status", outcome.response().status}};
}

}  // namespace zelvo::dav
