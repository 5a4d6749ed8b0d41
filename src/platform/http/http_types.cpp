/*
 * Looks up a header by a linear scan and words the failure kinds.
 */
#include "platform/http/http_types.h"

#include <strings.h>

namespace zelvo::platform::http {

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    // Comparing sizes first rules out prefix matches and keeps strncasecmp within both names. The
    // first of duplicate headers wins, returned as a copy.
    if (h.name.size() == name.size() && strncasecmp(h.name.data(), name.data(), name.size()) == 0) {
      return h.value;
    }
  }
  return std::nullopt;
}

std::string_view failure_kind_text(FailureKind kind) {
  switch (kind) {
    case FailureKind::kBuilder:
      return "builder error";
    case FailureKind::kSend:
      return "error sending request";
    case FailureKind::kBody:
      return "request or response body error";
    case FailureKind::kRedirect:
      return "error following redirect";
  }
  return "error";
}

}  // namespace zelvo::platform::http
