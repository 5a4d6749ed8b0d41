/*
 * Decodes and encodes single UTF-8 characters and finds cut positions that do not split one. A
 * malformed sequence is reported as one invalid byte of length 1, so a loop that advances by the
 * returned length always moves on.
 */
#include "engine/utils/utf8.h"

namespace zelvo::engine::utils {

// `pos` must be inside the text, since the lead byte is read unchecked. Each continuation byte
// adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
DecodedChar decode_utf8(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t need = 0;
  char32_t code = 0;
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    need = 1;
    code = lead & 0x1F;
    min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    need = 2;
    code = lead & 0x0F;
    min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    need = 3;
    code = lead & 0x07;
    min = 0x10000;
  } else {
    return {lead, 1, false};
  }
  // pos + need is the index of the last byte, so a sequence cut off by the end of the text is
  // invalid.
  if (pos + need >= s.size()) return {lead, 1, false};
  for (std::size_t i = 1; i <= need; ++i) {
    const unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) return {lead, 1, false};
    code = (code << 6) | (c & 0x3F);
  }
  // `min` refuses overlong forms, such as C0 80 for zero. Surrogates and codes past the Unicode
  // range are refused too.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {lead, 1, false};
  return {code, need + 1, true};
}

// The size of the code picks one to four bytes: 0x3C3 becomes CF 83. Surrogates and codes above
// 0x10FFFF are not filtered out, so callers must not pass them.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Each malformed byte counts as one character.
std::string_view utf8_prefix(std::string_view s, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < max_chars && pos < s.size(); ++n) pos += decode_utf8(s, pos).length;
  return s.substr(0, pos);
}

// Steps back to the start of the character that the limit would split: for "a€" with a limit of 3
// the result is 1. The early return also guarantees that s[pos] can be read.
std::size_t utf8_boundary_before(std::string_view s, std::size_t max_bytes) {
  if (max_bytes >= s.size()) return s.size();
  std::size_t pos = max_bytes;
  while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace zelvo::engine::utils
