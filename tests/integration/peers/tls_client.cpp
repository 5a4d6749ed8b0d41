/*
 * Opens TCP connections to the loopback address and runs a TLS session over them that is read and
 * written in CRLF lines. TlsClient::connect builds on connect_local and hands out an object only
 * after a verified handshake, so the other methods can rely on a live session. From then on the
 * object owns the socket, the context and the session. Received bytes collect in buffer_ until
 * they hold a whole line.
 */
#include "tls_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelvo::test {

namespace {

// Takes the oldest entry off OpenSSL's per-thread error queue; later entries stay there.
std::string ssl_error_text() {
  unsigned long code = ERR_get_error();
  if (code == 0) return "unknown TLS error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

int connect_local(int port, std::string* error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  // Set before connecting because on Linux the send limit bounds connect as well.
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    *error = std::string("connect: ") + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

std::unique_ptr<TlsClient> TlsClient::connect(int port, const std::string& host,
                                              const std::string& ca_file, std::string* error) {
  int fd = connect_local(port, error);
  if (fd < 0) return nullptr;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = nullptr;
  // Captures ssl by reference, so it frees the session only if one has been made by the time of
  // the failure.
  auto fail = [&](const std::string& what) -> std::unique_ptr<TlsClient> {
    *error = what + ": " + ssl_error_text();
    if (ssl != nullptr) SSL_free(ssl);
    SSL_CTX_free(ctx);
    close(fd);
    return nullptr;
  };
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_load_verify_locations(ctx, ca_file.c_str(), nullptr) != 1) return fail("CA file");
  ssl = SSL_new(ctx);
  SSL_set_tlsext_host_name(ssl, host.c_str());
  // The call above only tells the server which name is wanted; this one makes the certificate's
  // name part of verification.
  SSL_set1_host(ssl, host.c_str());
  SSL_set_fd(ssl, fd);
  if (SSL_connect(ssl) != 1) {
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      // The queue outlives this call, and a leftover entry would turn up in a later, unrelated
      // error text.
      ERR_clear_error();
      *error = std::string("certificate: ") + X509_verify_cert_error_string(verify);
      SSL_free(ssl);
      SSL_CTX_free(ctx);
      close(fd);
      return nullptr;
    }
    return fail("handshake");
  }
  return std::unique_ptr<TlsClient>(new TlsClient(fd, ctx, ssl));
}

TlsClient::~TlsClient() {
  // Sends the closing alert, so it must come before the session is freed and the socket closed.
  SSL_shutdown(ssl_);
  SSL_free(ssl_);
  SSL_CTX_free(ctx_);
  close(fd_);
}

bool TlsClient::write_line(const std::string& line) {
  std::string data = line + "\r\n";
  return SSL_write(ssl_, data.data(), static_cast<int>(data.size())) ==
         static_cast<int>(data.size());
}

std::optional<std::string> TlsClient::read_line() {
  while (true) {
    // Looks in the buffer before reading: if "a\r\nb\r\n" arrives at once, the second call returns
    // "b" without touching the socket. A CRLF split between two reads is found too.
    auto end = buffer_.find("\r\n");
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      return line;
    }
    char chunk[4096];
    int n = SSL_read(ssl_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace zelvo::test
