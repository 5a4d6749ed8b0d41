/*
 * Copies a URL piece by piece into a new string and puts a fixed mask over user information and
 * the values of query fields with telling names. The URL is cut at its separators rather than
 * parsed, so malformed text still gives a result instead of an error. masked_url handles the part
 * up to the query itself and leaves the fields to masked_query.
 */
#include "platform/http/url_mask.h"

#include "base/ascii.h"

namespace zelvo::platform::http {

namespace {

constexpr std::string_view kMask = "***";

// Matching parts of a name leans towards masking: "monkey" holds "key" and counts as secret. "sid"
// has to match whole, since it also occurs inside words such as "inside".
bool secret_field_name(std::string_view name) {
  const std::string lower = base::ascii_lower(name);
  if (lower == "sid") return true;
  for (std::string_view part : {"token", "secret", "pass", "pwd", "key", "auth", "sig", "session",
                                "credential", "ticket"}) {
    if (lower.find(part) != std::string::npos) return true;
  }
  return false;
}

// The query text with the values of the fields named like secrets masked.
std::string masked_query(std::string_view query) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t amp = query.find('&', start);
    const std::string_view field =
        query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    const size_t eq = field.find('=');
    // Fields without "=" or with an empty value are copied as they are: "a=1&token=x&key=" becomes
    // "a=1&token=***&key=".
    if (eq != std::string_view::npos && eq + 1 < field.size() &&
        secret_field_name(field.substr(0, eq))) {
      out.append(field.substr(0, eq + 1)).append(kMask);
    } else {
      out.append(field);
    }
    // The test comes after the field is copied, so a trailing "&" leads to one more pass with an
    // empty field and is kept.
    if (amp == std::string_view::npos) break;
    out += '&';
    start = amp + 1;
  }
  return out;
}

}  // namespace

std::string masked_url(std::string_view url) {
  std::string out;
  size_t rest = 0;
  const size_t scheme_end = url.find("://");
  if (scheme_end != std::string_view::npos) {
    const size_t authority = scheme_end + 3;
    const size_t authority_end = url.find_first_of("/?#", authority);
    const std::string_view host_part =
        url.substr(authority, authority_end == std::string_view::npos ? std::string_view::npos
                                                                      : authority_end - authority);
    // The last "@" ends the user information, so a password with a raw "@" is masked whole:
    // "u:p@ss@host" becomes "***@host".
    const size_t at = host_part.rfind('@');
    out.append(url.substr(0, authority));
    if (at != std::string_view::npos) {
      out.append(kMask).append(host_part.substr(at));
    } else {
      out.append(host_part);
    }
    rest = authority + host_part.size();
  }
  // Without "://" rest is still 0, so a relative URL gets its query masked as well.
  const size_t question = url.find('?', rest);
  if (question == std::string_view::npos) {
    out.append(url.substr(rest));
    return out;
  }
  const size_t hash = url.find('#', question);
  out.append(url.substr(rest, question + 1 - rest));
  out.append(
      masked_query(url.substr(question + 1, hash == std::string_view::npos ? std::string_view::npos
                                                                           : hash - question - 1)));
  if (hash != std::string_view::npos) out.append(url.substr(hash));
  return out;
}

}  // namespace zelvo::platform::http
