// The web proxy: proxy_fetch, proxy_fetch_status and proxy_fetch_base64 make HTTP requests for
// the page through one HTTP client shared by the whole process, so connections to the groupware
// server are reused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "base/expected.h"
#include "platform/http/http_client.h"

namespace zelvo::commands {

// The process-wide client, built on first use (once, however many first calls race).
platform::http::Client& proxy_http_client();

// The page's method, upper-cased in full Unicode: PUT, POST and DELETE as such, anything else GET.
std::string proxy_method(std::string_view method);

struct ProxyArgs {
  std::string url;
  std::string method;
  std::optional<std::string> body;  // the text's UTF-8 form, or the bytes of `bodyBase64`
  std::optional<std::string> content_type;
  std::optional<std::string> cookie;
};

struct ProxyReply {
  long status;
  std::string body;  // decoded by the reply's charset
};

// One request within 60 s; the reply of any status, its body as text.
Result<ProxyReply> proxy_fetch_text(const ProxyArgs& args);

// A GET within 120 s; the body of any status in standard padded base64.
Result<std::string> proxy_fetch_base64(const std::string& url,
                                       const std::optional<std::string>& cookie);

void register_proxy_commands(app::CommandTable& table);

}  // namespace zelvo::commands
