// A plain HTTP/1.1 server on 127.0.0.1 for the DAV tests: each request (one per connection) is
// answered by the test's handler, and every request is recorded. Stands in for a DAV server that
// demands a bearer token, for an OAuth token endpoint, or forwards to a real server while counting.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zelvo::test {

struct HttpRequest {
  std::string method;
  std::string target;  // as on the request line: path and query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (letter case ignored).
  std::optional<std::string> header(const std::string& name) const;
};

struct HttpReply {
  HttpReply() = default;
  HttpReply(int status_code, std::string text,
            std::vector<std::pair<std::string, std::string>> extra_headers = {})
      : status(status_code), body(std::move(text)), headers(std::move(extra_headers)) {}

  int status = 200;  // 0: the connection is closed without an answer
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class TestHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  // Listens on a free port of 127.0.0.1; the test fails when it cannot.
  explicit TestHttpServer(Handler handler);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // "http://127.0.0.1:{port}" followed by the path.
  std::string url(const std::string& path = "/") const;
  uint16_t port() const { return port_; }

  std::vector<HttpRequest> requests();
  void clear_requests();

 private:
  void serve();
  void handle(int connection);

  Handler handler_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};

}  // namespace zelvo::test
