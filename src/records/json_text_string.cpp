/*
 * Scans one JSON string from just past its opening quotation mark to just past its closing one,
 * either decoding it into the caller's string or only checking it. Both entry points run the same
 * pass, where a null output pointer turns off the copying and the checks on code points. Plain
 * text is copied in runs, each ended by an escape or the closing mark, and escapes are decoded
 * between the runs. The cursor is the caller's own, so after a success the caller continues behind
 * the string.
 */
#include "records/json_text_string.h"

#include "base/hex.h"
#include "base/utf8.h"

namespace zelvo::records {
namespace {

constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";

// The character a one-letter escape after a backslash stands for; 0 for any other letter.
char simple_escape(uint8_t c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// One pass over a string's grammar; `out_` is null when the text is skipped.
class StringText {
 public:
  StringText(TextCursor& c, std::string* out) : c_(c), out_(out) {}

  ReadStatus parse_str() {
    if (out_ != nullptr) out_->clear();
    // `start` is the first byte not yet copied. For `ab\ncd"` the backslash makes keep() copy
    // `ab`, the escape adds a line feed, `start` moves to the `c`, and the closing mark makes
    // keep() copy `cd`.
    std::size_t start = c_.index();
    for (;;) {
      skip_to_escape();
      if (c_.index() == c_.text().size()) return c_.error(kEofString);
      uint8_t c = c_.byte_at(c_.index());
      if (c == '"') {
        keep(start);
        c_.eat_char();
        if (out_ != nullptr && !base::is_utf8(*out_)) return c_.error(kInvalidCodePoint);
        return {};
      }
      if (c == '\\') {
        keep(start);
        c_.eat_char();
        if (auto st = parse_escape(); !st) return st;
        start = c_.index();
        continue;
      }
      // A skipped string's error points at the control character, a read one's just past it.
      if (out_ != nullptr) c_.eat_char();
      return c_.error(kControlCharacter);
    }
  }

 private:
  // Appends the plain text since `start` to the string being read.
  void keep(std::size_t start) {
    if (out_ != nullptr) out_->append(c_.text().substr(start, c_.index() - start));
  }

  void skip_to_escape() {
    const std::string_view text = c_.text();
    std::size_t i = c_.index();
    while (i < text.size()) {
      uint8_t c = c_.byte_at(i);
      // Bytes from 0x80 up count as plain; whether they form valid UTF-8 is checked once, on the
      // finished string.
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i;
    }
    c_.move_to(i);
  }

  ReadStatus parse_escape() {
    auto c = c_.next_char();
    if (!c) return c_.error(kEofString);
    if (*c == 'u') {
      if (out_ != nullptr) return parse_unicode_escape();
      uint16_t ignored = 0;
      return decode_hex_escape(ignored);
    }
    const char plain = simple_escape(*c);
    if (plain == 0) return c_.error(kInvalidEscape);
    if (out_ != nullptr) *out_ += plain;
    return {};
  }

  // After "\u": one code unit, or a surrogate pair written as two escapes.
  ReadStatus parse_unicode_escape() {
    uint16_t first = 0;
    if (auto st = decode_hex_escape(first); !st) return st;
    if (first >= 0xDC00 && first <= 0xDFFF) return c_.error(kLoneSurrogate);
    if (first < 0xD800 || first > 0xDBFF) {
      base::append_utf8(*out_, first);
      return {};
    }
    for (char expected : {'\\', 'u'}) {
      auto c = c_.peek();
      if (!c) return c_.error(kEofString);
      c_.eat_char();
      if (*c != static_cast<uint8_t>(expected)) return c_.error(kUnexpectedEndOfHexEscape);
    }
    uint16_t second = 0;
    if (auto st = decode_hex_escape(second); !st) return st;
    if (second < 0xDC00 || second > 0xDFFF) return c_.error(kLoneSurrogate);
    base::append_utf8(*out_,
                      ((uint32_t{first} - 0xD800) << 10 | (uint32_t{second} - 0xDC00)) + 0x10000);
    return {};
  }

  ReadStatus decode_hex_escape(uint16_t& out) {
    const std::size_t index = c_.index();
    if (c_.text().size() - index < 4) {
      c_.move_to(c_.text().size());
      return c_.error(kEofString);
    }
    int value = 0;
    bool valid = true;
    // The loop goes through all four bytes even after a bad one, so the cursor ends up past the
    // four either way. The mask keeps a negative `h` out of `value`, which is dropped in that
    // case.
    for (std::size_t k = 0; k < 4; ++k) {
      int h = base::hex_value(static_cast<char>(c_.byte_at(index + k)));
      valid = valid && h >= 0;
      value = (value << 4) | (h & 0xF);
    }
    c_.move_to(index + 4);
    if (!valid) return c_.error(kInvalidEscape);
    out = static_cast<uint16_t>(value);
    return {};
  }

  TextCursor& c_;
  std::string* out_;
};

}  // namespace

ReadStatus read_string_text(TextCursor& c, std::string& out) {
  return StringText(c, &out).parse_str();
}

ReadStatus skip_string_text(TextCursor& c) {
  return StringText(c, nullptr).parse_str();
}

}  // namespace zelvo::records
