// The request layer of the CalDAV and CardDAV client: every request of one account goes through
// here, carrying the account's authorization (its OAuth access token as a bearer token, else Basic
// with user name and password), with the token refreshed first when it is about to expire, within
// a time limit of 60 s, and with one rule for statuses and error texts.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "dav/token_state.h"
#include "platform/http/http_client.h"

namespace zelvo::dav {

// The whole exchange of one DAV request, from connecting until the reply body is read.
inline constexpr std::chrono::seconds kDavRequestLimit{60};

// What one account's requests share.
struct DavConnection {
  std::string account_id;
  std::string username;
  std::string password;
  std::shared_ptr<platform::http::Client> client;
  std::shared_ptr<DavTokenState> tokens;
  dav::TokenRefresher refresh;
  TokenPersister persist;
};

// Refreshes the access token when it expires within 60 s ("token refresh: {}" on failure).
Status ensure_fresh_token(const DavConnection& dav);

// A request with the account's authorization and the time limit set.
platform::http::Request dav_request(const DavConnection& dav, std::string method, std::string url);

// A multistatus answer: its body as text and the URL that answered, after redirects.
struct DavAnswer {
  std::string body;
  std::string url;
};

// PROPFIND and REPORT with an XML body and a Depth header; the token is refreshed first. A
// redirect repeats the request with its method and body. The reply body as text for a 207
// Multi-Status. Errors: the refresh's text, "{METHOD} {url}: {}" when nothing was answered,
// "{METHOD} {url} body: {}" when the body could not be read, "{METHOD} {url} → {status}: {excerpt}"
// for a status outside 200-299 (see status_error), and "{METHOD} {url} → {status}: not a WebDAV
// multistatus answer" for any other answer.
Result<DavAnswer> dav_xml_request(const DavConnection& dav, const char* method,
                                  const std::string& url, const std::string& body,
                                  const std::string& depth);
Result<std::string> dav_propfind(const DavConnection& dav, const std::string& url,
                                 const std::string& body, const std::string& depth);
Result<std::string> dav_report(const DavConnection& dav, const std::string& url,
                               const std::string& body, const std::string& depth);

// A reply to a request sent with dav_send: the status, the body as text, and the headers that
// matter after a change.
struct DavReply {
  long status = 0;
  std::string body;
  std::string content_type;
  std::string etag;  // the ETag header as sent; empty when there was none
};

// Sends the request; the error is the HTTP client's text when nothing (or no readable body) came.
Result<DavReply> dav_send(const DavConnection& dav, const platform::http::Request& request);

// The reply body as text, decoded by the charset of its Content-Type (UTF-8 by default).
std::string reply_text(const platform::http::Response& response);

// An error body for a message: whole up to 200 bytes, else its first 200 bytes (whole
// characters) followed by "…".
std::string clip_body(std::string_view text);

// "{what} → {status}: {clipped body}" for an error answer; without the body when it is an HTML
// page (a login or error page says nothing the status does not, and its markup is no message).
std::string status_error(std::string_view what, long status, std::string_view body,
                         std::string_view content_type);

// The status as "404 Not Found", or "599 <unknown status code>".
std::string dav_status_text(long status);

// "Basic " and the base64 of "user:password".
std::string basic_authorization(std::string_view username, std::string_view password);

// An ETag as a header value for If-Match: a quoted or weak (W/"...") tag as the server gave it,
// a bare one in double quotes.
std::string if_match_value(std::string_view etag);

}  // namespace zelvo::dav
