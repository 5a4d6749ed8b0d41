// Runs http_test_server.py (beside this file) for one test program: a plain HTTP server, an HTTPS
// server with a certificate from a test CA made at start, and an HTTPS server with a self-signed
// certificate, all on 127.0.0.1.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::test {

class TestHttpServer {
 public:
  TestHttpServer() = default;
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // Starts the server and waits until it listens; the reason when it cannot. The script is
  // found under $ZELVO_SOURCE_DIR unless `source_dir` names the source tree.
  std::optional<std::string> start(std::string source_dir = "");

  std::string http(std::string_view path) const;         // http://127.0.0.1:<port><path>
  std::string https(std::string_view path) const;        // https://localhost:<port><path>
  std::string self_signed(std::string_view path) const;  // https://localhost:<port><path>
  std::string proxy_address() const;                     // http://127.0.0.1:<port>
  const std::string& ca_file() const { return ca_file_; }
  // The targets of every request the servers have answered so far (empty when the log cannot be
  // read).
  std::vector<std::string> requests() const;

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  std::string dir_;
  int http_port_ = 0, https_port_ = 0, self_signed_port_ = 0;
  std::string ca_file_;
};

}  // namespace zelvo::test
