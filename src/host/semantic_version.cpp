/*
 * Cuts the text from the right: build metadata first, then the pre-release, until only the three
 * dotted numbers remain. Any part that breaks its rule fails the whole parse with the same
 * message, which quotes the full input.
 */
#include "host/semantic_version.h"

#include <fmt/format.h>

#include <charconv>

namespace zelvo::host {

namespace {

// A numeric identifier: digits, no leading zero unless it is "0".
bool parse_number(std::string_view s, uint64_t& out) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // Trailing characters ("1x") and values beyond 64 bits both fail here.
  return ec == std::errc() && end == s.data() + s.size();
}

bool valid_identifiers(std::string_view s) {
  if (s.empty()) return false;
  size_t start = 0;
  // With <=, a trailing dot still gets its turn: "a." leaves start at 2, the size, and the empty
  // part is refused.
  while (start <= s.size()) {
    size_t dot = s.find('.', start);
    std::string_view part = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto fail = [&] { return err(fmt::format("invalid semantic version: {}", text)); };
  SemanticVersion v;
  std::string_view core = text;
  // "+" is cut before "-" because metadata may hold a dash: "1.2.3+a-b" has no pre-release.
  size_t plus = core.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build)) return fail();
    core = core.substr(0, plus);
  }
  size_t dash = core.find('-');
  if (dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre_release)) return fail();
    core = core.substr(0, dash);
  }
  size_t d1 = core.find('.');
  size_t d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return fail();
  if (!parse_number(core.substr(0, d1), v.major) ||
      !parse_number(core.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(core.substr(d2 + 1), v.patch))
    return fail();
  return v;
}

}  // namespace zelvo::host
