#include "oauth/reply_text.h"

#include <array>

#include "base/utf8.h"

namespace zelvo::oauth {

namespace {

// Tokens a reply carries, and what a token endpoint that echoes the request would repeat.
constexpr std::array<std::string_view, 6> kTokenNames = {
    "access_token", "refresh_token", "id_token", "client_secret", "code_verifier", "password"};
constexpr std::string_view kRedacted = "[redacted]";
constexpr size_t kQuotedBodyLimit = 200;
constexpr size_t kShortestMaskedValue = 8;

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// End of the JSON string whose opening quote is at `open`: the index of its closing quote, or the
// end of the text when it is not closed.
size_t string_end(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return text.size();
}

// At `pos` the text holds the quoted member name: the span of its string value, if it has one.
bool json_value_span(std::string_view text, size_t pos, size_t name_length, size_t& begin,
                     size_t& end) {
  size_t i = pos + name_length + 2;
  while (i < text.size() && is_json_space(text[i])) ++i;
  if (i >= text.size() || text[i] != ':') return false;
  ++i;
  while (i < text.size() && is_json_space(text[i])) ++i;
  if (i >= text.size() || text[i] != '"') return false;
  begin = i + 1;
  end = string_end(text, i);
  return true;
}

// At `pos` the text holds the field name: the span of its form value, if it is one.
bool form_value_span(std::string_view text, size_t pos, size_t name_length, size_t& begin,
                     size_t& end) {
  bool starts_field =
      pos == 0 || text[pos - 1] == '&' || text[pos - 1] == '?' || is_json_space(text[pos - 1]);
  size_t eq = pos + name_length;
  if (!starts_field || eq >= text.size() || text[eq] != '=') return false;
  begin = eq + 1;
  end = begin;
  while (end < text.size() && text[end] != '&' && !is_json_space(text[end])) ++end;
  return true;
}

// The first token value at or after `from`: its span, or false when there is none.
bool next_token_value(std::string_view text, size_t from, size_t& begin, size_t& end) {
  size_t best = std::string_view::npos;
  for (std::string_view name : kTokenNames) {
    for (size_t pos = text.find(name, from); pos != std::string_view::npos;
         pos = text.find(name, pos + 1)) {
      size_t b = 0;
      size_t e = 0;
      bool quoted = pos > 0 && text[pos - 1] == '"' && pos + name.size() < text.size() &&
                    text[pos + name.size()] == '"';
      bool found = quoted ? json_value_span(text, pos - 1, name.size(), b, e)
                          : form_value_span(text, pos, name.size(), b, e);
      if (found) {
        if (b < best) {
          best = b;
          begin = b;
          end = e;
        }
        break;
      }
    }
  }
  return best != std::string_view::npos;
}

}  // namespace

std::string redacted_reply_body(std::string_view body) {
  std::string text = base::utf8_lossy(body);
  std::string out;
  size_t copied = 0;
  size_t begin = 0;
  size_t end = 0;
  while (next_token_value(text, copied, begin, end)) {
    out.append(text, copied, begin - copied);
    out += kRedacted;
    copied = end;
  }
  out.append(text, copied);
  return out;
}

std::string redacted_reply_body(std::string_view body,
                                std::initializer_list<std::string_view> secrets) {
  std::string text = redacted_reply_body(body);
  for (std::string_view secret : secrets) {
    // A value this short would also hit ordinary words; its named form is masked all the same.
    if (secret.size() < kShortestMaskedValue) continue;
    for (size_t pos = text.find(secret); pos != std::string::npos;
         pos = text.find(secret, pos + kRedacted.size())) {
      text.replace(pos, secret.size(), kRedacted);
    }
  }
  return text;
}

std::string shortened_reply_body(std::string_view body) {
  std::string text = redacted_reply_body(body);
  if (text.size() <= kQuotedBodyLimit) return text;
  std::string cut(base::utf8_prefix(text, kQuotedBodyLimit));
  cut += "\xE2\x80\xA6";
  return cut;
}

}  // namespace zelvo::oauth
