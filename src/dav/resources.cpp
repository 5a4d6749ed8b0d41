// The conditional changes shared by events and contacts: a PUT that never overwrites for a new
// resource inside its collection whatever its UID, the UID look-up, and a PUT or DELETE under
// If-Match of the ETag of the version read, whose refusal is a conflict.
#include <fmt/format.h>

#include "dav/caldav_adapter.h"
#include "dav/input.h"
#include "dav/multistatus.h"
#include "dav/text/content_line.h"
#include "dav/url.h"

namespace zelvo::dav {

namespace http = platform::http;

namespace {

// A URL whose origin cannot be read matches nothing, not even itself.
bool same_origin(std::string_view a, std::string_view b) {
  auto origin_a = url_origin(a);
  auto origin_b = url_origin(b);
  return origin_a && origin_b && *origin_a == *origin_b;
}

}  // namespace

// Runs the caller's REPORT on the collection and takes the first response whose data holds the
// UID. The query may return more than the wanted resource, so each answer's data is checked here.
// Finding none is a success with an empty optional; errors are kept for a failed request, an
// unreadable answer or a refused address.
Result<std::optional<CalDavAdapter::ResourceRef>> CalDavAdapter::find_by_uid(
    const std::string& collection, const std::string& uid, const char* query,
    const char* data_element) {
  ZELVO_ASSIGN_OR_RETURN(DavAnswer answer, dav_xml_request(dav_, "REPORT", collection, query, "1"));
  auto found = parse_multistatus(answer.body);
  if (!found) return err(fmt::format("REPORT {}: {}", collection, found.error()));
  // Any element name other than "calendar-data" is looked up in the CardDAV namespace.
  const std::string_view data_ns =
      std::string_view(data_element) == "calendar-data" ? kCalDavNs : kCardDavNs;
  for (const DavResponse& response : found->responses) {
    if (response.href.empty()) continue;
    std::string data = response.prop_text(data_ns, data_element);
    if (!text_has_uid(data, uid)) continue;
    // The href may be relative, so it is resolved against the collection. The ETag stays empty
    // when the server reports none, and later changes then go out without If-Match.
    ResourceRef resource{resolve_href(collection, response.href),
                         response.prop_text(kDavNs, "getetag"), std::move(data)};
    // The server chooses this address, and the PUT or DELETE that follows would carry the
    // account's authorization to it. The check therefore comes before the reference is handed out.
    if (!same_origin(resource.href, collection) && !sends_credentials_to(resource.href)) {
      return err(fmt::format("credentials not sent: {} is not on this account's DAV server",
                             resource.href));
    }
    return std::optional<ResourceRef>(std::move(resource));
  }
  return std::optional<ResourceRef>();
}

// Returns the UID, not the resource name, which differs from it when the UID had to be hashed. No
// token refresh happens here.
Result<std::string> CalDavAdapter::put_new(const char* operation, const std::string& collection,
                                           const std::string& uid, const char* extension,
                                           const char* content_type, const std::string& body) {
  const std::string url = join_url_path(collection, resource_name_for_uid(uid) + extension);
  http::Request request = dav_request(dav_, "PUT", url);
  request.headers.push_back({"Content-Type", content_type});
  // Asks the server to refuse the PUT when something already exists at this URL. That refusal is
  // reported below like any other bad status, not as a conflict with a version read.
  request.headers.push_back({"If-None-Match", "*"});
  request.body = body;
  auto reply = dav_send(dav_, request);
  if (!reply) return err(fmt::format("PUT {}: {}", url, reply.error()));
  if (reply->status < 200 || reply->status > 299) {
    return err(status_error(fmt::format("{} PUT {}", operation, url), reply->status, reply->body,
                            reply->content_type));
  }
  return uid;
}

namespace {

// The error of a change that the server refused because the resource is no longer the version read.
std::string conflict_error(const char* operation, const std::string& uid) {
  // The wording depends on how the operation's name ends: anything not ending in "event" is
  // reported as contacts.
  const bool event = std::string_view(operation).ends_with("event");
  return fmt::format("{}: UID {} was changed on the server since it was read; list the {} again",
                     operation, uid, event ? "events" : "contacts");
}

// Whether two ETags name one version, however the server or the page quoted them.
bool same_etag(std::string_view a, std::string_view b) {
  // Both sides are brought to the If-Match form first, so a1, 'a1' and "a1" are equal. A weak
  // W/"a1" stays different from "a1".
  return if_match_value(a) == if_match_value(b);
}

}  // namespace

// Picks the version a change will be based on. A copy already read is used when the caller names
// no ETag or names the same one, which saves a request. Otherwise the server is asked: if the
// caller holds "a1" and the copy read has "a2", the look-up decides, and "a1" found there goes
// ahead while "a2" is a conflict.
Result<CalDavAdapter::ResourceRef> CalDavAdapter::version_to_change(
    const char* operation, const std::string& collection, const std::string& uid,
    std::optional<ResourceRef> read, const std::optional<std::string>& etag, const char* query,
    const char* data_element) {
  // An empty ETag counts as none given, so the change then applies to whatever version is found.
  const bool names_version = etag && !etag->empty();
  if (read && (!names_version || same_etag(read->etag, *etag))) return *std::move(read);
  ZELVO_ASSIGN_OR_RETURN(auto found, find_by_uid(collection, uid, query, data_element));
  if (!found) return err(fmt::format("{}: UID {} not found in {}", operation, uid, collection));
  // Catches a stale version before anything is sent; a change made after this point is left to
  // If-Match.
  if (names_version && !same_etag(found->etag, *etag)) return err(conflict_error(operation, uid));
  return *std::move(found);
}

// Returns the new ETag, or an empty string when the reply has none; the caller then does not know
// the new version's tag.
Result<std::string> CalDavAdapter::put_existing(const char* operation, const std::string& uid,
                                                const ResourceRef& resource,
                                                const char* content_type, const std::string& body) {
  http::Request request = dav_request(dav_, "PUT", resource.href);
  request.headers.push_back({"Content-Type", content_type});
  // Without a known ETag the PUT is unconditional and replaces whatever the server holds.
  if (!resource.etag.empty())
    request.headers.push_back({"If-Match", if_match_value(resource.etag)});
  request.body = body;
  auto reply = dav_send(dav_, request);
  if (!reply) return err(fmt::format("PUT {}: {}", resource.href, reply.error()));
  // 412 means that the If-Match condition failed. It is tested before the general range so that
  // the user is told to list again instead of seeing a bare status.
  if (reply->status == 412) return err(conflict_error(operation, uid));
  if (reply->status < 200 || reply->status > 299) {
    return err(status_error(fmt::format("{} PUT {}", operation, resource.href), reply->status,
                            reply->body, reply->content_type));
  }
  return reply->etag;
}

// Follows the same If-Match and 412 rules as put_existing, but has no new version to report.
Status CalDavAdapter::delete_existing(const char* operation, const std::string& uid,
                                      const ResourceRef& resource) {
  http::Request request = dav_request(dav_, "DELETE", resource.href);
  if (!resource.etag.empty())
    request.headers.push_back({"If-Match", if_match_value(resource.etag)});
  auto reply = dav_send(dav_, request);
  if (!reply) return err(fmt::format("DELETE {}: {}", resource.href, reply.error()));
  if (reply->status == 412) return err(conflict_error(operation, uid));
  // A 404 counts as success, because the resource is gone, which is what the caller wanted;
  // repeating a delete therefore does no harm.
  if ((reply->status < 200 || reply->status > 299) && reply->status != 404) {
    return err(status_error(fmt::format("{} DELETE {}", operation, resource.href), reply->status,
                            reply->body, reply->content_type));
  }
  return {};
}

}  // namespace zelvo::dav
