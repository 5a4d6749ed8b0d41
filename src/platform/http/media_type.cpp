/*
 * Reads a media type value from left to right: the helpers cut what they recognise off the front
 * of one shrinking view, and media_type_parameter strings them together. The whole value must
 * parse, so a flaw after the wanted parameter still discards it.
 */
#include "platform/http/media_type.h"

#include <strings.h>

#include "platform/http/request_check.h"

namespace zelvo::platform::http {
namespace {

void skip_spaces(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

// Takes the longest HTTP token from the front of `s`.
std::string_view take_token(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && is_token(s.substr(n, 1))) ++n;
  auto token = s.substr(0, n);
  s.remove_prefix(n);
  return token;
}

// Takes a quoted string (with backslash escapes) from the front of `s`, which starts with '"'.
std::optional<std::string> take_quoted(std::string_view& s) {
  std::string out;
  size_t i = 1;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\' && i + 1 < s.size()) {
      out.push_back(s[i + 1]);
      i += 2;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  // There was no closing quote: `s` is left untouched and the caller gives up on the whole value.
  return std::nullopt;
}

}  // namespace

std::optional<std::string> media_type_parameter(std::string_view value, std::string_view name) {
  std::string_view s = value;
  skip_spaces(s);
  if (take_token(s).empty() || s.empty() || s.front() != '/') return std::nullopt;
  s.remove_prefix(1);
  if (take_token(s).empty()) return std::nullopt;
  std::optional<std::string> found;
  while (true) {
    skip_spaces(s);
    if (s.empty()) return found;
    if (s.front() != ';') return std::nullopt;
    s.remove_prefix(1);
    skip_spaces(s);
    // A trailing semicolon is accepted.
    if (s.empty()) return found;
    const auto param = take_token(s);
    // "text/xml; charset =utf-8" fails here, as no space is skipped before the equals sign.
    if (param.empty() || s.empty() || s.front() != '=') return std::nullopt;
    s.remove_prefix(1);
    std::string param_value;
    if (!s.empty() && s.front() == '"') {
      auto quoted = take_quoted(s);
      if (!quoted) return std::nullopt;
      param_value = std::move(*quoted);
    } else {
      param_value = std::string(take_token(s));
      // An unquoted value must not be empty, whereas a quoted one may be.
      if (param_value.empty()) return std::nullopt;
    }
    // With "charset=a; charset=b" the answer is a, though b must still parse.
    if (!found && param.size() == name.size() &&
        strncasecmp(param.data(), name.data(), name.size()) == 0) {
      found = std::move(param_value);
    }
  }
}

}  // namespace zelvo::platform::http
