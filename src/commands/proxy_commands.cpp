/*
 * Fetches web addresses for the page and hands back the reply as text or as base64. A command's
 * arguments are read first, then one of the two fetch functions builds the request and sends it
 * through the shared client. A failure to read an argument or to get a reply ends the command with
 * that error, while an HTTP error status counts as a reply.
 */
#include "commands/proxy_commands.h"

#include <glib.h>

#include <chrono>

#include "platform/codec/base64.h"
#include "platform/http/charset_decode.h"

namespace zelvo::commands {
namespace {

namespace http = platform::http;
using nlohmann::json;

constexpr const char* kUserAgent = "ZelvoDesktop/2.0";

// Both ways of giving a body end in the same field, so the request code need not know which one
// the page used.
Result<ProxyArgs> read_proxy_args(const app::ArgReader& args) {
  ProxyArgs out;
  ZELVO_ASSIGN_OR_RETURN(out.url, args.text("url"));
  ZELVO_ASSIGN_OR_RETURN(out.method, args.text("method"));
  ZELVO_ASSIGN_OR_RETURN(out.body, args.optional_text("body"));
  // Bytes that are not text (a file the page uploads) come as base64, since a text body is sent
  // as its UTF-8 form.
  ZELVO_ASSIGN_OR_RETURN(const auto body_base64, args.optional_text("bodyBase64"));
  if (body_base64) {
    // A call that gives both is refused before any decoding, instead of one silently winning.
    if (out.body) return err("body and bodyBase64 are exclusive");
    auto bytes =
        platform::codec::base64_decode(*body_base64, platform::codec::Base64Form::standard);
    if (!bytes) return err("invalid bodyBase64: " + bytes.error());
    out.body.emplace(bytes->begin(), bytes->end());
  }
  ZELVO_ASSIGN_OR_RETURN(out.content_type, args.optional_text("contentType"));
  ZELVO_ASSIGN_OR_RETURN(out.cookie, args.optional_text("cookie"));
  return out;
}

}  // namespace

http::Client& proxy_http_client() {
  // The 10 s here cover connecting; the fetch functions set their own limit for the request, 60 or
  // 120 s.
  static http::Client client(http::ClientOptions{.connect_timeout = std::chrono::seconds(10),
                                                 .idle_timeout = std::chrono::seconds(90),
                                                 .tcp_keepalive = std::chrono::seconds(60),
                                                 .max_idle_per_host = 8,
                                                 .max_redirects = 10});
  return client;
}

std::string proxy_method(std::string_view method) {
  // The returned string is newly allocated and must go to g_free, so it is copied first. "put"
  // maps to PUT, while "patch" becomes GET.
  gchar* upper = g_utf8_strup(method.data(), static_cast<gssize>(method.size()));
  std::string mapped = upper != nullptr ? upper : "";
  g_free(upper);
  if (mapped == "PUT" || mapped == "POST" || mapped == "DELETE") return mapped;
  return "GET";
}

Result<ProxyReply> proxy_fetch_text(const ProxyArgs& args) {
  http::Request request;
  request.method = proxy_method(args.method);
  request.url = args.url;
  if (args.content_type) request.headers.push_back({"Content-Type", *args.content_type});
  if (args.cookie) request.headers.push_back({"Cookie", *args.cookie});
  request.headers.push_back({"User-Agent", kUserAgent});
  request.body = args.body;
  request.timeout = std::chrono::seconds(60);
  ZELVO_ASSIGN_OR_RETURN(const http::Response reply, proxy_http_client().send(request));
  // The charset is taken from the reply's own Content-Type header.
  return ProxyReply{
      reply.status,
      http::decode_body_text(reply.body, http::find_header(reply.headers, "Content-Type"))};
}

// No method is set, so the request keeps its default. The body is encoded as received, without
// charset decoding, which would damage images and other binary data.
Result<std::string> proxy_fetch_base64(const std::string& url,
                                       const std::optional<std::string>& cookie) {
  http::Request request;
  request.url = url;
  if (cookie) request.headers.push_back({"Cookie", *cookie});
  request.headers.push_back({"User-Agent", kUserAgent});
  request.timeout = std::chrono::seconds(120);
  ZELVO_ASSIGN_OR_RETURN(const http::Response reply, proxy_http_client().send(request));
  return platform::codec::base64_encode(reply.body);
}

void register_proxy_commands(app::CommandTable& table) {
  table.add("proxy_fetch", app::Mode::kAsync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const ProxyArgs args, read_proxy_args(ctx.args));
    ZELVO_ASSIGN_OR_RETURN(ProxyReply reply, proxy_fetch_text(args));
    // The status is dropped here: the body of a 404 is answered like that of a 200, and a caller
    // that must tell them apart needs proxy_fetch_status.
    return json(std::move(reply.body));
  });
  table.add("proxy_fetch_status", app::Mode::kAsync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const ProxyArgs args, read_proxy_args(ctx.args));
    ZELVO_ASSIGN_OR_RETURN(ProxyReply reply, proxy_fetch_text(args));
    // Members in the order body, status.
    json answer = json::object();
    answer["body"] = std::move(reply.body);
    answer["status"] = reply.status;
    return answer;
  });
  table.add("proxy_fetch_base64", app::Mode::kAsync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const std::string url, ctx.args.text("url"));
    ZELVO_ASSIGN_OR_RETURN(const auto cookie, ctx.args.optional_text("cookie"));
    ZELVO_ASSIGN_OR_RETURN(std::string encoded, proxy_fetch_base64(url, cookie));
    return json(std::move(encoded));
  });
}

}  // namespace zelvo::commands
