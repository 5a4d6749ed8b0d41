// The independent side of the list benchmark: an IMAP reader that shares nothing with the
// client's IMAP code. Over its own TLS connection it sends a command line, frames each response
// (lines and the literals they announce) and counts the untagged FETCH responses until the
// command's completion; nothing is parsed or kept. It is what any client must at least do to read
// the same answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/tls_socket.h"

namespace zelvo::bench {

class BareReader {
 public:
  // Connects with TLS (verified as the client does), reads the greeting and logs in. Exits the
  // benchmark on failure.
  BareReader(const std::string& host, uint16_t port, std::string_view user,
             std::string_view password);

  // Sends `command` under a fresh tag and reads up to its tagged OK: the FETCH responses counted.
  // Exits the benchmark on NO, BAD or a broken link.
  size_t run(std::string_view command);

 private:
  // The next complete response in the buffer, reading more as needed; it stays valid until the
  // next call.
  std::string_view next_response();
  void fill();

  std::unique_ptr<platform::net::TlsSocket> socket_;
  std::string buf_;
  size_t start_ = 0;  // where the unread bytes begin
  size_t end_ = 0;    // where the bytes read so far end
  uint64_t tag_ = 0;
};

}  // namespace zelvo::bench
