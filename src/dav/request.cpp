#include "dav/request.h"

#include <fmt/format.h>

#include "base/utf8.h"
#include "dav/text/content_line.h"
#include "dav/xml.h"
#include "oauth/token_post.h"
#include "platform/codec/base64.h"
#include "platform/http/charset_decode.h"
#include "platform/runtime/task_pool.h"

namespace zelvo::dav {

namespace http = platform::http;

namespace {

Result<std::string> xml_method(const DavConnection& dav, const char* method, const std::string& url,
                               const std::string& body, const std::string& depth) {
  ZELVO_RETURN_IF_ERROR(ensure_fresh_token(dav));
  http::Request request = dav_request(dav, method, url);
  request.headers.push_back({"Content-Type", "application/xml; charset=utf-8"});
  request.headers.push_back({"Depth", depth});
  request.body = body;
  http::Outcome outcome = dav.client->exchange(request);
  if (!outcome.ok()) {
    const http::Failure& failure = outcome.failure();
    if (failure.kind == http::FailureKind::kBody) {
      return err(fmt::format("{} {} body: {}", method, url, failure.message));
    }
    return err(fmt::format("{} {}: {}", method, url, failure.message));
  }
  const http::Response& response = outcome.response();
  std::string text = reply_text(response);
  if (response.status < 200 || response.status > 299) {
    return err(fmt::format("{} {} → {}: {}", method, url, dav_status_text(response.status),
                           clip_body(text)));
  }
  return text;
}

}  // namespace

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
  const DavTokenValues tokens = dav.tokens->values();
  if (tokens.access_token) {
    request.headers.push_back({"Authorization", "Bearer " + *tokens.access_token});
  } else {
    request.headers.push_back({"Authorization", basic_authorization(dav.username, dav.password)});
  }
  return request;
}

Result<std::string> dav_propfind(const DavConnection& dav, const std::string& url,
                                 const std::string& body, const std::string& depth) {
  return xml_method(dav, "PROPFIND", url, body, depth);
}

Result<std::string> dav_report(const DavConnection& dav, const std::string& url,
                               const std::string& body, const std::string& depth) {
  return xml_method(dav, "REPORT", url, body, depth);
}

Result<DavReply> dav_send(const DavConnection& dav, const http::Request& request) {
  http::Outcome outcome = dav.client->exchange(request);
  if (!outcome.ok()) return err(outcome.failure().message);
  return DavReply{outcome.response().status, reply_text(outcome.response())};
}

std::string reply_text(const http::Response& response) {
  return http::decode_body_text(response.body, http::find_header(response.headers, "Content-Type"));
}

std::string clip_body(std::string_view text) {
  if (text.size() <= 200) return std::string(text);
  return std::string(base::utf8_prefix(text, 200)) + "…";
}

std::string dav_status_text(long status) {
  return oauth::http_status_text(status);
}

std::string basic_authorization(std::string_view username, std::string_view password) {
  return "Basic " + platform::codec::base64_encode(fmt::format("{}:{}", username, password),
                                                   platform::codec::Base64Form::standard);
}

std::string if_match_value(std::string_view etag) {
  if (etag.starts_with("\"") || etag.starts_with("W/")) return std::string(etag);
  while (!etag.empty() && (etag.front() == '\'' || etag.front() == '"')) etag.remove_prefix(1);
  while (!etag.empty() && (etag.back() == '\'' || etag.back() == '"')) etag.remove_suffix(1);
  return fmt::format("\"{}\"", etag);
}

std::string etag_text(std::string_view element) {
  return std::string(trim_white_space(xml_text(element)));
}

}  // namespace zelvo::dav
