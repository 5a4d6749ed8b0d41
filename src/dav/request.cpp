/*
 * Builds, sends and judges the HTTP requests of one account. The XML path does it all: it
 * refreshes the token, adds the authorization, sends, and accepts nothing but a 207 answer.
 * Changes use the separate steps instead, where building a request and sending it neither refresh
 * the token nor judge the status, so the caller has to do both. The text helpers below give all of
 * these paths the same decoding and the same error wording.
 */
#include "dav/request.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "dav/text/content_line.h"
#include "oauth/token_post.h"
#include "platform/codec/base64.h"
#include "platform/http/charset_decode.h"
#include "platform/runtime/task_pool.h"

namespace zelvo::dav {

namespace http = platform::http;

namespace {

// The type is tested first, then the start of the body, for servers that label an error page
// wrongly or not at all. Looking at 64 bytes avoids lowering a whole page.
bool is_html(std::string_view body, std::string_view content_type) {
  const std::string type = base::ascii_lower(content_type);
  if (type.find("html") != std::string::npos) return true;
  const std::string start = base::ascii_lower(trim_white_space(body.substr(0, 64)));
  return start.starts_with("<!doctype html") || start.starts_with("<html");
}

}  // namespace

// An empty persister is passed on empty. Otherwise the wrapper moves the saving into run_blocking.
// It holds `dav` by reference, so it must not be kept beyond this call.
Status ensure_fresh_token(const DavConnection& dav) {
  TokenPersister persist;
  if (dav.persist) {
    persist = [&dav](const std::string& account_id, const oauth::OAuthTokens& tokens) {
      platform::runtime::run_blocking([&] { dav.persist(account_id, tokens); });
    };
  }
  return dav.tokens->ensure_fresh(dav.account_id, dav.refresh, persist);
}

http::Request dav_request(const DavConnection& dav, std::string method, std::string url) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.timeout = kDavRequestLimit;
  // One copy of the values serves both the test and the header, so the token cannot change between
  // them. Any refresh has to come before this line.
  const DavTokenValues tokens = dav.tokens->values();
  if (tokens.access_token) {
    request.headers.push_back({"Authorization", "Bearer " + *tokens.access_token});
  } else {
    request.headers.push_back({"Authorization", basic_authorization(dav.username, dav.password)});
  }
  return request;
}

Result<DavAnswer> dav_xml_request(const DavConnection& dav, const char* method,
                                  const std::string& url, const std::string& body,
                                  const std::string& depth) {
  // Must precede dav_request, which copies the current token into the header.
  ZELVO_RETURN_IF_ERROR(ensure_fresh_token(dav));
  http::Request request = dav_request(dav, method, url);
  request.headers.push_back({"Content-Type", "application/xml; charset=utf-8"});
  request.headers.push_back({"Depth", depth});
  request.body = body;
  http::Outcome outcome = dav.client->exchange(request);
  if (!outcome.ok()) {
    const http::Failure& failure = outcome.failure();
    // Here an answer did begin but its body could not be read, so the message says "body" to set
    // it apart from a failed connection.
    if (failure.kind == http::FailureKind::kBody) {
      return err(fmt::format("{} {} body: {}", method, url, failure.message));
    }
    return err(fmt::format("{} {}: {}", method, url, failure.message));
  }
  const http::Response& response = outcome.response();
  std::string text = reply_text(response);
  const std::string type = http::find_header(response.headers, "Content-Type").value_or("");
  if (response.status < 200 || response.status > 299) {
    return err(status_error(fmt::format("{} {}", method, url), response.status, text, type));
  }
  // A 200 with a login page, for example, is a success to HTTP but holds no multistatus. It is
  // refused here, before a caller tries to parse it.
  if (response.status != 207) {
    return err(fmt::format("{} {} → {}: not a WebDAV multistatus answer", method, url,
                           dav_status_text(response.status)));
  }
  // Falls back to the requested URL when the client reports none, so the answer has a URL either
  // way.
  return DavAnswer{std::move(text), response.url.empty() ? url : response.url};
}

// Drops the URL that answered; a caller that must follow redirects takes dav_xml_request instead.
Result<std::string> dav_propfind(const DavConnection& dav, const std::string& url,
                                 const std::string& body, const std::string& depth) {
  ZELVO_ASSIGN_OR_RETURN(DavAnswer answer, dav_xml_request(dav, "PROPFIND", url, body, depth));
  return std::move(answer.body);
}

Result<std::string> dav_report(const DavConnection& dav, const std::string& url,
                               const std::string& body, const std::string& depth) {
  ZELVO_ASSIGN_OR_RETURN(DavAnswer answer, dav_xml_request(dav, "REPORT", url, body, depth));
  return std::move(answer.body);
}

// Any status counts as a reply, including 412 and 500, because what it means depends on the change
// being made.
Result<DavReply> dav_send(const DavConnection& dav, const http::Request& request) {
  http::Outcome outcome = dav.client->exchange(request);
  if (!outcome.ok()) return err(outcome.failure().message);
  const http::Response& response = outcome.response();
  return DavReply{response.status, reply_text(response),
                  http::find_header(response.headers, "Content-Type").value_or(""),
                  http::find_header(response.headers, "ETag").value_or("")};
}

std::string reply_text(const http::Response& response) {
  return http::decode_body_text(response.body, http::find_header(response.headers, "Content-Type"));
}

// The limit counts bytes, not characters, and the ellipsis comes on top of it.
std::string clip_body(std::string_view text) {
  if (text.size() <= 200) return std::string(text);
  return std::string(base::utf8_prefix(text, 200)) + "…";
}

std::string status_error(std::string_view what, long status, std::string_view body,
                         std::string_view content_type) {
  std::string head = fmt::format("{} → {}", what, dav_status_text(status));
  if (is_html(body, content_type)) return head;
  return head + ": " + clip_body(body);
}

std::string dav_status_text(long status) {
  return oauth::http_status_text(status);
}

// The receiver splits at the first colon, so a password may contain colons but a user name may
// not.
std::string basic_authorization(std::string_view username, std::string_view password) {
  return "Basic " + platform::codec::base64_encode(fmt::format("{}:{}", username, password),
                                                   platform::codec::Base64Form::standard);
}

// "a1" in double quotes and W/"a1" pass unchanged; a bare a1 and 'a1' both become "a1". An empty
// tag would become a pair of quotes, so callers test for empty before they send the header.
std::string if_match_value(std::string_view etag) {
  if (etag.starts_with("\"") || etag.starts_with("W/")) return std::string(etag);
  while (!etag.empty() && (etag.front() == '\'' || etag.front() == '"')) etag.remove_prefix(1);
  while (!etag.empty() && (etag.back() == '\'' || etag.back() == '"')) etag.remove_suffix(1);
  return fmt::format("\"{}\"", etag);
}

}  // namespace zelvo::dav
