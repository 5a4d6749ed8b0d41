// How an IMAP command failed. The kinds decide whether the session is still usable; text() is the
// error text that reaches the page.
#pragma once

#include <string>

#include "base/expected.h"
#include "platform/net/net_error.h"

namespace zelvo::platform::imap {

enum class ErrorKind {
  Io,              // reading or writing failed: "io: {}"
  Bad,             // the server answered BAD: "bad response: {}"
  No,              // the server answered NO: "no response: {}"
  ConnectionLost,  // the server closed the stream: "connection lost"
  Parse,           // the server's response did not parse: "parse: {}"
  Validate,        // an argument was refused before anything was sent: "validate: {}"
  AppendRefused,   // the server did not ask for an APPEND's message: "could not append ..."
  Timeout,         // the session's deadline passed and its connection was dropped: "io: {}"
  Interrupted,     // the session's interrupter was set and its connection dropped: "io: {}"
};

struct Error {
  ErrorKind kind;
  std::string detail;

  std::string text() const;
};

template <class T>
using ImapResult = Expected<T, Error>;

inline Unexpected<Error> imap_error(ErrorKind kind, std::string detail = {}) {
  return Unexpected<Error>{Error{kind, std::move(detail)}};
}

// The IMAP error for a failed read or write of the session's stream.
Error error_from_net(const net::NetError& e);

}  // namespace zelvo::platform::imap
