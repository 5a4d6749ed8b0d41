// A line-based TLS client for the smoke tests: TCP to 127.0.0.1, TLS 1.2+ with server name
// indication, the server's chain verified against one CA file and its name checked.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <optional>
#include <string>

namespace zelvo::test {

class TlsClient {
 public:
  // Connects to 127.0.0.1:PORT and shakes hands for HOST; nullptr with ERROR set on failure.
  static std::unique_ptr<TlsClient> connect(int port, const std::string& host,
                                            const std::string& ca_file, std::string* error);
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  bool write_line(const std::string& line);  // appends CRLF
  std::optional<std::string> read_line();    // without CRLF; nothing at end of stream or error

 private:
  TlsClient(int fd, SSL_CTX* ctx, SSL* ssl) : fd_(fd), ctx_(ctx), ssl_(ssl) {}

  int fd_;
  SSL_CTX* ctx_;
  SSL* ssl_;
  std::string buffer_;
};

// Connects a TCP socket to 127.0.0.1:PORT with a 10 s limit on each read and write; -1 with ERROR
// set on failure.
int connect_local(int port, std::string* error);

}  // namespace zelvo::test
