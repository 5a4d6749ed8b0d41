/*
 * Finds where an account's calendars and address books live, keeps the events last read from it,
 * and decides which URLs may receive its credentials. calendar_home and addressbook_home run
 * discover_home until it succeeds once, then answer from the cached value. Each home found adds
 * its origin to the accepted ones, and the listing methods add the collections they return;
 * check_collection tests a URL against both. Three mutexes guard separate state: discovery, the
 * events read, and the credential scope. A discovery takes scope_mutex_ while it holds
 * discovery_mutex_, so code that holds scope_mutex_ must not start one.
 */
#include "dav/caldav_adapter.h"

#include <fmt/format.h>

#include "dav/debug_log.h"
#include "dav/multistatus.h"
#include "dav/text/content_line.h"
#include "dav/token_persist.h"
#include "dav/url.h"
#include "oauth/refresh.h"

namespace zelvo::dav {

namespace http = platform::http;

namespace {

// Asks a resource for its user's principal and both home sets at once (RFC 5397, 4791, 6352).
const char* const kHomeSetBody =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<propfind xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
    "xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">\n"
    "  <prop><current-user-principal/><C:calendar-home-set/><CR:addressbook-home-set/></prop>\n"
    "</propfind>";

// Whether the URL names a server's root: no path, or "/".
bool is_server_root(std::string_view url) {
  // With an https URL the marker is at 5 and the search starts at 8, past both slashes, so the
  // first slash found begins the path. A host alone has none and counts as the root, as does a
  // lone slash; /dav/ does not. Text without a scheme is not a root either.
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  const size_t path = url.find('/', scheme + 3);
  return path == std::string_view::npos || url.substr(path) == "/";
}

// The first href inside that property of the answer, resolved against the URL that answered.
std::optional<std::string> href_in(const Multistatus& multistatus, std::string_view ns,
                                   std::string_view property, const std::string& base) {
  // A response that lacks the property, or whose href is missing or blank, is passed over, so a
  // later response can still supply the value.
  for (const DavResponse& response : multistatus.responses) {
    const XmlElement* value = response.prop(ns, property);
    if (value == nullptr) continue;
    const XmlElement* href = value->child(kDavNs, "href");
    if (href == nullptr) continue;
    const std::string text(trim_white_space(href->text));
    if (!text.empty()) return resolve_href(base, text);
  }
  return std::nullopt;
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
  // Only the URLs set in the account are accepted from the start; the origin of a home on another
  // host is added once discovery has found it.
  if (caldav_url_) allow_origin_of(*caldav_url_);
  if (carddav_url_) allow_origin_of(*carddav_url_);
}

// Depth 0 asks about the resource itself and not its children, which is where these three
// properties are found.
Result<DavAnswer> CalDavAdapter::home_set_answer(const std::string& url) {
  return dav_xml_request(dav_, "PROPFIND", url, kHomeSetBody, "0");
}

// Tries the home set of the start URL, then that of its principal, and last falls back to a URL
// that answered. Hrefs resolve against the answer's own URL: if the well-known request is answered
// at /dav/, a relative u1/ becomes /dav/u1/, where the start URL would give /u1/.
Result<std::string> CalDavAdapter::discover_home(const std::string& start, std::string_view home_ns,
                                                 const char* home_property) {
  // A placeholder: both branches below replace it before it is tested.
  Result<DavAnswer> answer = err("");
  if (is_server_root(start)) {
    // RFC 6764: the well-known address leads to the context path; a server without it (or that
    // refuses it) is asked at its root.
    answer = home_set_answer(
        join_url_path(start, home_ns == kCalDavNs ? ".well-known/caldav" : ".well-known/carddav"));
    // Any error of the first request leads here, so when both fail the caller sees the error of
    // the root.
    if (!answer) answer = home_set_answer(start);
  } else {
    answer = home_set_answer(start);
  }
  if (!answer) return std::move(answer).take_error();
  auto found = parse_multistatus(answer->body);
  if (!found) return err(fmt::format("PROPFIND {}: {}", start, found.error()));
  if (auto home = href_in(*found, home_ns, home_property, answer->url)) {
    caldav_debug_log(fmt::format("[discovery] {} → {} {}\n", start, home_property, *home));
    return *home;
  }
  // One step only: the principal's own current-user-principal is not followed, so discovery cannot
  // loop.
  if (auto principal = href_in(*found, kDavNs, "current-user-principal", answer->url)) {
    ZELVO_ASSIGN_OR_RETURN(DavAnswer at_principal, home_set_answer(*principal));
    auto principal_props = parse_multistatus(at_principal.body);
    if (!principal_props) {
      return err(fmt::format("PROPFIND {}: {}", *principal, principal_props.error()));
    }
    if (auto home = href_in(*principal_props, home_ns, home_property, at_principal.url)) {
      caldav_debug_log(fmt::format("[discovery] {} → principal {} → {} {}\n", start, *principal,
                                   home_property, *home));
      return *home;
    }
    // A principal that names no home set is itself taken as the home, and the listing then looks
    // among its children.
    return at_principal.url;
  }
  // A server without principals: the URL given is the home itself.
  caldav_debug_log(
      fmt::format("[discovery] {} has no {}; used as the home\n", start, home_property));
  return answer->url;
}

// The lock is held across the network requests. addressbook_home uses the same mutex, so the two
// discoveries never overlap. An error returns before the assignment and leaves the cache empty.
Result<std::string> CalDavAdapter::calendar_home() {
  std::lock_guard lock(discovery_mutex_);
  if (calendar_home_) return *calendar_home_;
  ZELVO_ASSIGN_OR_RETURN(std::string home, discover_home(caldav_url_.value_or(base_url_), kCalDavNs,
                                                         "calendar-home-set"));
  // Comes before the home is handed out, since the collections below it are checked against this
  // origin, which may differ from that of the account's URL.
  allow_origin_of(home);
  calendar_home_ = home;
  return home;
}

Result<std::string> CalDavAdapter::addressbook_home() {
  std::lock_guard lock(discovery_mutex_);
  if (addressbook_home_) return *addressbook_home_;
  ZELVO_ASSIGN_OR_RETURN(std::string home, discover_home(carddav_url_.value_or(base_url_),
                                                         kCardDavNs, "addressbook-home-set"));
  allow_origin_of(home);
  addressbook_home_ = home;
  return home;
}

// `read` is taken by value so that its events can be moved out.
void CalDavAdapter::remember_events(const std::string& calendar_id,
                                    // NOLINTNEXTLINE(performance-unnecessary-value-param)
                                    std::map<std::string, ReadEvent> read) {
  std::lock_guard lock(read_mutex_);
  // Replaces entries UID by UID. Events of the calendar that this reading did not return stay, so
  // one listed for another range can still be changed.
  for (auto& [uid, event] : read) events_read_[{calendar_id, uid}] = std::move(event);
}

std::optional<CalDavAdapter::ReadEvent> CalDavAdapter::event_read(const std::string& calendar_id,
                                                                  const std::string& uid) {
  std::lock_guard lock(read_mutex_);
  auto it = events_read_.find({calendar_id, uid});
  if (it == events_read_.end()) return std::nullopt;
  // A copy, so the caller can go on using it without the lock while another listing replaces the
  // entry.
  return it->second;
}

void CalDavAdapter::forget_event(const std::string& calendar_id, const std::string& uid) {
  std::lock_guard lock(read_mutex_);
  events_read_.erase({calendar_id, uid});
}

bool CalDavAdapter::sends_credentials_to(std::string_view url) const {
  std::lock_guard lock(scope_mutex_);
  // The exact string is compared, so a listed collection on a foreign origin opens just itself and
  // not its neighbours there.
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
