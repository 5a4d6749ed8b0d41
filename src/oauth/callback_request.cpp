/*
 * Turns the raw bytes of a browser request into a path and three optional query values. Only the
 * first line is read, and headers are ignored. The slicing works on views into one local string,
 * and results are copied out before it goes away.
 */
#include "oauth/callback_request.h"

#include "base/percent.h"
#include "base/utf8.h"

namespace zelvo::oauth {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The second field of the line split at runs of whitespace, or empty.
std::string_view second_field(std::string_view line) {
  size_t i = 0;
  for (int field = 0; field < 2; ++field) {
    while (i < line.size() && is_space(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (field == 1) return line.substr(start, i - start);
  }
  return {};
}

}  // namespace

CallbackRequest parse_callback_request(std::string_view bytes) {
  CallbackRequest request;
  std::string text = base::utf8_lossy(bytes);
  std::string_view line = text;
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  // From "GET /callback?code=a HTTP/1.1" this takes "/callback?code=a"; a line with fewer than two
  // fields gives an empty target and so an empty path.
  std::string_view target = second_field(line);
  size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question == std::string_view::npos) return request;

  std::string_view query = target.substr(question + 1);
  while (true) {
    size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    size_t eq = piece.find('=');
    std::string_view name = piece.substr(0, eq);
    // A name without "=" counts as present with an empty value, which differs from an absent
    // parameter.
    std::string_view raw = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    std::optional<std::string>* slot = name == "code"    ? &request.code
                                       : name == "state" ? &request.state
                                       : name == "error" ? &request.error
                                                         : nullptr;
    if (slot != nullptr) {
      std::string decoded = base::percent_decode(raw);
      *slot = base::is_utf8(decoded) ? std::move(decoded) : std::string(raw);
    }
    if (amp == std::string_view::npos) break;
    // After a trailing "&" one empty piece remains; it matches no name and ends the loop.
    query.remove_prefix(amp + 1);
  }
  return request;
}

}  // namespace zelvo::oauth
