/*
 * Checks, repairs, decodes and encodes UTF-8. One reader, read_sequence, decides what is valid,
 * and the checking, the lossy copy and the decoding all rest on it, so they agree on every input.
 * The encoder and the prefix cut do no such check and rely on valid input.
 */
#include "base/utf8.h"

namespace zelvo::base {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Reads the sequence at the start of `bytes`: whether it is a whole valid character, and how many
// bytes it spans (for an invalid one, its maximal prefix that could begin a character, at least 1).
struct Sequence {
  bool valid;
  size_t length;
};

// Needs at least one byte. The lead byte fixes the length and the range of the second byte, which
// alone can be narrower than 80..BF: E0 80 is refused because E0 needs A0 or more.
Sequence read_sequence(std::string_view bytes) {
  auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80) return {true, 1};
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;   // no overlong forms
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;   // no overlong forms
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Continuation bytes, C0 and C1 (overlong forms only) and F5 to FF begin no character.
    return {false, 1};
  }
  size_t matched = 1;
  for (; matched < length && matched < bytes.size(); ++matched) {
    auto b = static_cast<unsigned char>(bytes[matched]);
    bool fits = matched == 1 ? (b >= low && b <= high) : is_continuation(b);
    if (!fits) break;
  }
  // For E2 82 41 the loop stops at 41 with two bytes matched: those two are one invalid sequence,
  // and 41 is read afresh as a letter.
  return {matched == length, matched};
}

}  // namespace

size_t utf8_sequence_length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  Sequence sequence = read_sequence(bytes);
  return sequence.valid ? sequence.length : 0;
}

bool is_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t length = utf8_sequence_length(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  // Runs of valid sequences are copied whole: most texts are one run.
  size_t run = 0;
  // The bytes from run up to at are valid but not yet copied.
  size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    Sequence sequence = read_sequence(bytes.substr(at));
    if (!sequence.valid) {
      text.append(bytes.substr(run, at - run));
      text += kReplacement;
      run = at + sequence.length;
    }
    at += sequence.length;
  }
  text.append(bytes.substr(run));
  return text;
}

std::optional<char32_t> read_utf8(std::string_view bytes, size_t& i) {
  // An index equal to the size yields nothing; one beyond it makes substr throw.
  const size_t length = utf8_sequence_length(bytes.substr(i));
  if (length == 0) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  // The mask keeps the payload bits of the lead byte. For E2 82 AC it is 0x7F >> 3 = 0x0F, so c
  // goes from 2 to 0x82 to 0x20AC.
  char32_t c = length == 1 ? b0 : b0 & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
  }
  i += length;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte left out; if it is a continuation byte, the cut would split a
  // character. For 61 C3 A9 and a limit of 2, end moves back from A9 to C3, leaving only 61.
  size_t end = max_bytes;
  while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
  return text.substr(0, end);
}

}  // namespace zelvo::base
