// The program's HTTP client over libcurl. One Client serves any number of threads at once and
// keeps idle connections for reuse. Every HTTPS connection verifies the server's certificate
// against the system's trust store plus SSL_CERT_FILE and SSL_CERT_DIR, with TLS 1.2 or newer.
// Proxies come from the environment (see proxy_env.h). Redirects are followed; any status code
// is a reply, not a failure. No content encoding is asked for and no cookie is stored.
#pragma once

#include <chrono>
#include <memory>
#include <utility>
#include <variant>

#include "base/expected.h"
#include "platform/http/http_types.h"

namespace zelvo::platform::http {

struct ClientOptions {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  std::chrono::seconds idle_timeout{90};   // an idle connection is closed after this long
  std::chrono::seconds tcp_keepalive{60};  // idle time before the first keep-alive probe
  size_t max_idle_per_host = 8;
  int max_redirects = 10;  // in a row; one more is a failure
};

// A reply, or the failure with its kind.
class [[nodiscard]] Outcome {
 public:
  Outcome(Response response) : v_(std::move(response)) {}
  Outcome(Failure failure) : v_(std::move(failure)) {}

  bool ok() const { return v_.index() == 0; }
  Response& response() { return std::get<0>(v_); }
  const Failure& failure() const { return std::get<1>(v_); }
  // The reply, or the failure's message as the error.
  Result<Response> into_result() &&;

 private:
  std::variant<Response, Failure> v_;
};

class Client {
 public:
  explicit Client(ClientOptions options = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the request and reads the whole reply. Blocking; never throws.
  Outcome exchange(const Request& request);
  Result<Response> send(const Request& request) { return exchange(request).into_result(); }

  // Connections waiting for reuse (for tests and diagnostics).
  size_t idle_connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelvo::platform::http
