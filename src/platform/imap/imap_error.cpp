/*
 * Gives IMAP errors their text and maps network failures to IMAP error kinds. Neither switch has a
 * default label, so a compiler that warns about unhandled enumerators points here when a kind is
 * added.
 */
#include "platform/imap/imap_error.h"

namespace zelvo::platform::imap {

std::string Error::text() const {
  switch (kind) {
    case ErrorKind::Io:
    case ErrorKind::Timeout:
    case ErrorKind::Interrupted:
      // The three kinds read alike as text; just the kind tells a timeout or an interruption from
      // another failure.
      return "io: " + detail;
    case ErrorKind::Bad:
      return "bad response: " + detail;
    case ErrorKind::No:
      return "no response: " + detail;
    case ErrorKind::ConnectionLost:
      // The detail is left out here, although error_from_net fills it with the network's message.
      return "connection lost";
    case ErrorKind::Parse:
      return "parse: " + detail;
    case ErrorKind::Validate:
      return "validate: " + detail;
    case ErrorKind::AppendRefused:
      return "could not append mail to mailbox";
  }
  return detail;
}

Error error_from_net(const net::NetError& e) {
  switch (e.kind) {
    case net::NetErrorKind::Closed:
      return Error{ErrorKind::ConnectionLost, e.message};
    case net::NetErrorKind::Timeout:
      return Error{ErrorKind::Timeout, e.message};
    case net::NetErrorKind::Interrupted:
      return Error{ErrorKind::Interrupted, e.message};
    case net::NetErrorKind::Connect:
    case net::NetErrorKind::Tls:
    case net::NetErrorKind::Io:
      // These kinds share the general Io error below and differ only in their message.
      break;
  }
  return Error{ErrorKind::Io, e.message};
}

}  // namespace zelvo::platform::imap
