// Reading the browser's redirect to the loopback listener: the request target's path and the
// "code", "state" and "error" parameters of its query.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo::oauth {

struct CallbackRequest {
  std::string path;  // the request target before its first "?"
  std::optional<std::string> code;
  std::optional<std::string> state;
  std::optional<std::string> error;
};

// Reads the received bytes (invalid UTF-8 replaced by U+FFFD). The request target is the second
// whitespace-separated field of the request line; its query splits at every "&" into name and
// value at the first "="; a repeated name keeps its last value; a value whose decoding is not
// valid UTF-8 is kept undecoded.
CallbackRequest parse_callback_request(std::string_view bytes);

}  // namespace zelvo::oauth
