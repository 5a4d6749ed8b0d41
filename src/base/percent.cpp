/*
 * Decodes and encodes byte by byte without regard to characters, so a multi-byte UTF-8 character
 * takes one escape for each byte that is not kept.
 */
#include "base/percent.h"

#include "base/ascii.h"
#include "base/hex.h"

namespace zelvo::base {

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text: a final "%" or "%4" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%2F" gives 2 * 16 + 15 = 47, the byte of "/". Decoded bytes are not read again, so
        // "%2541" becomes "%41".
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

void append_percent_escape(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(hex_digit_upper(byte >> 4));
  out.push_back(hex_digit_upper(byte));
}

std::string percent_encode(std::string_view text, bool (*keep)(unsigned char)) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out.push_back(ch);
    } else {
      append_percent_escape(out, c);
    }
  }
  return out;
}

bool is_uri_unreserved(unsigned char c) {
  return is_ascii_alnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace zelvo::base
