/*
 * Builds quoted strings and makes the checks that text must pass before it goes out in a command.
 * Each function is one pass over the bytes and keeps no state.
 */
#include "platform/imap/quoting.h"

namespace zelvo::platform::imap {

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char ch : text) {
    if (ch == '\\' || ch == '"') {
      out += '\\';
    }
    out += ch;
  }
  out += '"';
  return out;
}

ImapResult<void> refuse_line_breaks(std::string_view text, std::string_view what) {
  for (char ch : text) {
    if (ch == '\r' || ch == '\n' || ch == '\0') {
      return imap_error(ErrorKind::Validate,
                        std::string(what) + " holds a carriage return, line feed or NUL");
    }
  }
  return {};
}

bool quotable(std::string_view text) {
  for (char ch : text) {
    // Read unsigned, a byte such as 0xC3 is 195 and fails the upper bound on every platform.
    auto u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u >= 0x7f) {
      return false;
    }
  }
  return true;
}

}  // namespace zelvo::platform::imap
