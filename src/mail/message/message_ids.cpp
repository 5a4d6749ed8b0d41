/*
 * Splits free text into tokens at white space and commas, takes one enclosing pair of angle
 * brackets off a token, and returns the tokens that pass the check with brackets put on again.
 */
#include "mail/message/message_ids.h"

namespace zelvo::mail {

namespace {

bool separator(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == ',';
}

// The id inside an optional pair of angle brackets, when it is one.
bool well_formed(std::string_view id) {
  // Only the first "@" is looked at, so "a@b@c" passes while "@b" and "a@" do not.
  const size_t at = id.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 == id.size()) return false;
  for (char ch : id) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte <= 0x20 || byte >= 0x7f || ch == '<' || ch == '>' || ch == '"' || ch == '\\') {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> message_ids(std::string_view text) {
  std::vector<std::string> ids;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && separator(text[i])) ++i;
    size_t end = i;
    while (end < text.size() && !separator(text[end])) ++end;
    // Trailing separators leave an empty token here, which has no "@" and is dropped.
    std::string_view token = text.substr(i, end - i);
    i = end;
    if (token.size() >= 2 && token.front() == '<' && token.back() == '>') {
      token = token.substr(1, token.size() - 2);
    }
    if (well_formed(token)) ids.push_back("<" + std::string(token) + ">");
  }
  return ids;
}

}  // namespace zelvo::mail
