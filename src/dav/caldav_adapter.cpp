#include "dav/caldav_adapter.h"

#include <fmt/format.h>

#include "dav/debug_log.h"
#include "dav/token_persist.h"
#include "dav/url.h"
#include "dav/xml.h"
#include "oauth/refresh.h"

namespace zelvo::dav {

namespace http = platform::http;

namespace {

std::string discovery_body(const char* property) {
  return fmt::format(
      "<?xml version=\"1.0\"?>\n"
      "<propfind xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
      "xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">\n"
      "  <prop><C:{0}/><CR:{0}/></prop>\n"
      "</propfind>",
      property);
}

// The home-set element: the one in the answer's 200-OK properties when there is one, else the
// first anywhere in the answer.
std::optional<std::string> home_set_element(const std::string& body, const char* property) {
  for (const std::string& response : find_all_tags(body, "response")) {
    if (auto prop = ok_propstat_prop(response)) {
      if (auto element = find_tag(*prop, property)) return element;
    }
  }
  return find_tag(body, property);
}

}  // namespace

CalDavAdapter::CalDavAdapter(const records::AccountConfig& config, std::string base_url,
                             std::shared_ptr<http::Client> client, dav::TokenRefresher refresh,
                             TokenPersister persist)
    : dav_{config.id,
           config.username,
           config.password,
           std::move(client),
           std::make_shared<DavTokenState>(DavTokenValues::from_config(config)),
           std::move(refresh),
           std::move(persist)},
      base_url_(std::move(base_url)),
      caldav_url_(config.caldav_url),
      carddav_url_(config.carddav_url) {
  if (caldav_url_) allow_origin_of(*caldav_url_);
  if (carddav_url_) allow_origin_of(*carddav_url_);
}

std::optional<std::string> CalDavAdapter::resolve_home_set(const std::string& url,
                                                           const char* property) {
  auto body = dav_propfind(dav_, url, discovery_body(property), "0");
  if (!body) {
    caldav_debug_log(fmt::format("[resolve_home_set] url={} local={} failed: {}\n", url, property,
                                 body.error()));
    return std::nullopt;
  }
  caldav_debug_log(
      fmt::format("[resolve_home_set] url={} local={} resp={}\n", url, property, *body));
  auto inner = home_set_element(*body, property);
  if (!inner) {
    caldav_debug_log("[resolve_home_set] find_tag returned None\n");
    return std::nullopt;
  }
  caldav_debug_log(fmt::format("[resolve_home_set] inner: {}\n", *inner));
  auto href = find_tag(*inner, "href");
  if (!href) {
    caldav_debug_log("[resolve_home_set] no href in inner\n");
    return std::nullopt;
  }
  caldav_debug_log(fmt::format("[resolve_home_set] href raw: {}\n", *href));
  std::string resolved = resolve_href(url, href_text(*href));
  caldav_debug_log(fmt::format("[resolve_home_set] resolved: {}\n", resolved));
  return resolved;
}

DavHomeSets CalDavAdapter::discover() {
  std::lock_guard lock(discovery_mutex_);
  if (homes_) return *homes_;
  DavHomeSets homes{base_url_, std::nullopt, std::nullopt};
  if (caldav_url_) {
    homes.calendar_home =
        resolve_home_set(*caldav_url_, "calendar-home-set").value_or(*caldav_url_);
    allow_origin_of(*homes.calendar_home);
  }
  if (carddav_url_) {
    homes.addressbook_home =
        resolve_home_set(*carddav_url_, "addressbook-home-set").value_or(*carddav_url_);
    allow_origin_of(*homes.addressbook_home);
  }
  homes_ = homes;
  return homes;
}

bool CalDavAdapter::sends_credentials_to(std::string_view url) const {
  std::lock_guard lock(scope_mutex_);
  if (listed_.count(std::string(url)) > 0) return true;
  auto origin = url_origin(url);
  return origin && origins_.count(*origin) > 0;
}

Status CalDavAdapter::check_collection(const std::string& url) const {
  if (sends_credentials_to(url)) return {};
  return err(fmt::format("credentials not sent: {} is not on this account's DAV server", url));
}

void CalDavAdapter::allow_origin_of(const std::string& url) {
  auto origin = url_origin(url);
  if (!origin) return;
  std::lock_guard lock(scope_mutex_);
  origins_.insert(*std::move(origin));
}

void CalDavAdapter::remember_listed(const std::string& url) {
  std::lock_guard lock(scope_mutex_);
  listed_.insert(url);
}

std::shared_ptr<DavBackend> make_caldav_adapter(const records::AccountConfig& config,
                                                const std::string& base_url) {
  auto client = std::make_shared<http::Client>();
  return std::make_shared<CalDavAdapter>(config, base_url, std::move(client),
                                         &oauth::refresh_access_token,
                                         &persist_refreshed_tokens_task);
}

}  // namespace zelvo::dav
