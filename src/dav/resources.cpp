// The conditional changes shared by events and contacts: a PUT that never overwrites for a new
// resource, the UID look-up, and a PUT or DELETE under If-Match of the ETag found.
#include <fmt/format.h>

#include "dav/caldav_adapter.h"
#include "dav/text/content_line.h"
#include "dav/url.h"
#include "dav/xml.h"

namespace zelvo::dav {

namespace http = platform::http;

namespace {

bool same_origin(std::string_view a, std::string_view b) {
  auto origin_a = url_origin(a);
  auto origin_b = url_origin(b);
  return origin_a && origin_b && *origin_a == *origin_b;
}

}  // namespace

Result<std::optional<CalDavAdapter::ResourceRef>> CalDavAdapter::find_by_uid(
    const std::string& collection, const std::string& uid, const char* query,
    const char* data_element) {
  ZELVO_ASSIGN_OR_RETURN(std::string body, dav_report(dav_, collection, query, "1"));
  for (const std::string& response : find_all_tags(body, "response")) {
    auto href = find_tag(response, "href");
    if (!href) continue;
    auto prop = ok_propstat_prop(response);
    if (!prop) continue;
    auto data = find_tag(*prop, data_element);
    if (!data) continue;
    if (!text_has_uid(xml_text(*data), uid)) continue;
    ResourceRef found;
    found.href = resolve_href(collection, href_text(*href));
    if (auto etag = find_tag(*prop, "getetag")) found.etag = etag_text(*etag);
    if (!same_origin(found.href, collection) && !sends_credentials_to(found.href)) {
      return err(
          fmt::format("credentials not sent: {} is not on this account's DAV server", found.href));
    }
    return std::optional<ResourceRef>(std::move(found));
  }
  return std::optional<ResourceRef>();
}

Result<std::string> CalDavAdapter::put_new(const char* operation, const std::string& collection,
                                           const std::string& uid, const char* extension,
                                           const char* content_type, const std::string& body) {
  const std::string url = join_url_path(collection, encode_path_segment(uid) + extension);
  http::Request request = dav_request(dav_, "PUT", url);
  request.headers.push_back({"Content-Type", content_type});
  request.headers.push_back({"If-None-Match", "*"});
  request.body = body;
  auto reply = dav_send(dav_, request);
  if (!reply) return err(fmt::format("PUT {}: {}", url, reply.error()));
  if (reply->status < 200 || reply->status > 299) {
    return err(fmt::format("{} PUT {} → {}: {}", operation, url, dav_status_text(reply->status),
                           clip_body(reply->body)));
  }
  return uid;
}

Status CalDavAdapter::put_existing(const char* operation, const ResourceRef& resource,
                                   const char* content_type, const std::string& body) {
  http::Request request = dav_request(dav_, "PUT", resource.href);
  request.headers.push_back({"Content-Type", content_type});
  if (!resource.etag.empty())
    request.headers.push_back({"If-Match", if_match_value(resource.etag)});
  request.body = body;
  auto reply = dav_send(dav_, request);
  if (!reply) return err(fmt::format("PUT {}: {}", resource.href, reply.error()));
  if (reply->status < 200 || reply->status > 299) {
    return err(fmt::format("{} PUT {} → {}: {}", operation, resource.href,
                           dav_status_text(reply->status), clip_body(reply->body)));
  }
  return {};
}

Status CalDavAdapter::delete_existing(const char* operation, const ResourceRef& resource) {
  http::Request request = dav_request(dav_, "DELETE", resource.href);
  if (!resource.etag.empty())
    request.headers.push_back({"If-Match", if_match_value(resource.etag)});
  auto reply = dav_send(dav_, request);
  if (!reply) return err(fmt::format("DELETE {}: {}", resource.href, reply.error()));
  if ((reply->status < 200 || reply->status > 299) && reply->status != 404) {
    return err(fmt::format("{} DELETE {} → {}: {}", operation, resource.href,
                           dav_status_text(reply->status), clip_body(reply->body)));
  }
  return {};
}

}  // namespace zelvo::dav
