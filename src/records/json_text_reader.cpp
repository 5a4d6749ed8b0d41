// Reading records straight from JSON text, one forward pass, with the position of every error.
//
// Positions: the line counts line feeds before the point plus one; the column counts the bytes
// from the start of that line. An error found at the next unread byte (a syntax error) points at
// that byte; an error about a value already read points at the last byte read.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/hex.h"
#include "base/utf8.h"
#include "records/json_reader.h"

namespace zelvo::records {
namespace {

constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

constexpr int kMaxDepth = 128;

// 1e0 .. 1e308, each the double nearest to the exact power, as a literal would give it.
const std::array<double, 309>& powers_of_ten() {
  static const std::array<double, 309> powers = [] {
    std::array<double, 309> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
      std::string literal = "1e" + std::to_string(i);
      std::from_chars(literal.data(), literal.data() + literal.size(), table[i]);
    }
    return table;
  }();
  return powers;
}

bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// Would value * 10 + digit exceed max?
bool overflows(uint64_t value, uint64_t digit, uint64_t max) {
  return value >= max / 10 && (value > max / 10 || digit > max % 10);
}

bool is_exponent_mark(uint8_t c) {
  return c == 'e' || c == 'E';
}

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

// What follows the first letter of `null`, `true` and `false`; empty for any other letter.
std::string_view literal_rest(uint8_t first) {
  switch (first) {
    case 'n':
      return "ull";
    case 't':
      return "rue";
    case 'f':
      return "alse";
    default:
      return {};
  }
}

class TextDeserializer final : public Deserializer {
 public:
  explicit TextDeserializer(std::string_view text) : text_(text) {}

  // After the value: anything but white space is an error.
  ReadStatus end() {
    if (parse_whitespace()) return peek_error(kTrailingCharacters);
    return {};
  }

  ReadStatus read_string(std::string& out) override {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofValue);
    if (*peek != '"') return peek_invalid_type("a string");
    eat_char();
    return parse_str(out);
  }

  ReadStatus read_bool(bool& out) override {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofValue);
    if (*peek != 't' && *peek != 'f') return peek_invalid_type("a boolean");
    if (auto st = parse_literal(); !st) return st;
    out = *peek == 't';
    return {};
  }

  ReadStatus read_number(std::string_view expected,
                         FunctionRef<ReadStatus(const Number&)> visit) override {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofValue);
    if (*peek != '-' && !is_digit(*peek)) return peek_invalid_type(expected);
    Number n;
    if (auto st = parse_signed_number(n); !st) return st;
    return fix_position(visit(n));
  }

  ReadStatus take_null(bool& was_null) override {
    was_null = false;
    auto peek = parse_whitespace();
    if (peek && *peek == 'n') {
      if (auto st = parse_literal(); !st) return st;
      was_null = true;
    }
    return {};
  }

  ReadStatus read_seq(FunctionRef<ReadStatus(SeqAccess&)> visit) override {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofValue);
    if (*peek != '[') return peek_invalid_type("a sequence");
    if (auto st = enter(); !st) return st;
    return visit_seq(visit);
  }

  ReadStatus read_struct(StructVisitor& visitor) override {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofValue);
    if (*peek != '[' && *peek != '{') {
      return peek_invalid_type(fmt::format("struct {}", visitor.record_name()));
    }
    if (auto st = enter(); !st) return st;
    if (*peek == '[') {
      return visit_seq([&](SeqAccess& seq) { return visitor.visit_seq(seq); });
    }
    TextMapAccess map(*this);
    ReadStatus ret = visitor.visit_map(map);
    ++remaining_depth_;
    return closed_after(std::move(ret), end_map());
  }

  ReadStatus read_unit_variant(std::span<const std::string_view> variants,
                               std::size_t& index) override {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofValue);
    if (*peek == '"') return read_variant_name(variants, index);
    if (*peek != '{') return peek_error(kExpectedValue);
    if (auto st = enter(); !st) return st;
    if (auto st = read_variant_name(variants, index); !st) return st;
    if (auto st = parse_object_colon(); !st) return st;
    if (auto st = read_unit(); !st) return st;
    ++remaining_depth_;
    auto close = parse_whitespace();
    if (!close) return error(kEofObject);
    if (*close != '}') return error(kExpectedValue);
    eat_char();
    return {};
  }

 private:
  class TextSeqAccess final : public SeqAccess {
   public:
    explicit TextSeqAccess(TextDeserializer& de) : de_(de) {}

    ReadStatus next_element(bool& has_element, ReadInto read) override {
      if (auto st = de_.next_entry(first_, ']', kEofList, kExpectedListCommaOrEnd, has_element);
          !st || !has_element) {
        return st;
      }
      return read(de_);
    }

   private:
    TextDeserializer& de_;
    bool first_ = true;
  };

  class TextMapAccess final : public MapAccess {
   public:
    explicit TextMapAccess(TextDeserializer& de) : de_(de) {}

    ReadStatus next_key(std::optional<std::string>& key) override {
      key.reset();
      bool has_entry = false;
      if (auto st = de_.next_entry(first_, '}', kEofObject, kExpectedObjectCommaOrEnd, has_entry);
          !st || !has_entry) {
        return st;
      }
      if (auto st = de_.open_key(); !st) return st;
      std::string text;
      if (auto st = de_.parse_str(text); !st) return st;
      key = std::move(text);
      return {};
    }

    ReadStatus next_value(ReadInto read) override {
      if (auto st = de_.parse_object_colon(); !st) return st;
      return read(de_);
    }

    ReadStatus skip_value() override {
      if (auto st = de_.parse_object_colon(); !st) return st;
      return de_.ignore_value();
    }

   private:
    TextDeserializer& de_;
    bool first_ = true;
  };

  // Reading bytes.
  uint8_t byte_at(std::size_t i) const { return static_cast<uint8_t>(text_[i]); }
  std::optional<uint8_t> peek() const {
    if (index_ < text_.size()) return byte_at(index_);
    return std::nullopt;
  }
  uint8_t peek_or_null() const { return index_ < text_.size() ? byte_at(index_) : 0; }
  void eat_char() { ++index_; }
  std::optional<uint8_t> next_char() {
    if (index_ < text_.size()) return byte_at(index_++);
    return std::nullopt;
  }
  uint8_t next_char_or_null() {
    auto c = next_char();
    return c ? *c : 0;
  }
  std::optional<uint8_t> parse_whitespace() {
    while (index_ < text_.size()) {
      uint8_t c = byte_at(index_);
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++index_;
    }
    return std::nullopt;
  }

  // Errors and their positions.
  ReadFailure at(std::size_t i, std::string_view message) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < i; ++k) {
      if (text_[k] == '\n') {
        ++line;
        line_start = k + 1;
      }
    }
    return ReadFailure{ReadError{std::string(message), line, i - line_start}};
  }
  // At the last byte read.
  ReadFailure error(std::string_view message) const { return at(index_, message); }
  // At the next byte.
  ReadFailure peek_error(std::string_view message) const {
    return at(std::min(text_.size(), index_ + 1), message);
  }
  ReadStatus fix_position(ReadStatus st) const {
    if (!st && st.error().line == 0) {
      const ReadError positioned = error(st.error().message).error;
      st.error().line = positioned.line;
      st.error().column = positioned.column;
    }
    return st;
  }

  // The wrong value at the next byte: read it far enough to describe it.
  ReadStatus peek_invalid_type(std::string_view expected) {
    Unexpected found;
    switch (peek_or_null()) {
      case 'n':
        if (auto st = parse_literal(); !st) return st;
        found = Unexpected::null();
        break;
      case 't':
      case 'f': {
        const bool value = peek_or_null() == 't';
        if (auto st = parse_literal(); !st) return st;
        found = Unexpected::of_bool(value);
        break;
      }
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': {
        Number n;
        if (auto st = parse_signed_number(n); !st) return st;
        found = Unexpected::of_number(n);
        break;
      }
      case '"': {
        eat_char();
        std::string text;
        if (auto st = parse_str(text); !st) return st;
        found = Unexpected::of_string(std::move(text));
        break;
      }
      case '[':
        found = Unexpected::sequence();
        break;
      case '{':
        found = Unexpected::map();
        break;
      default:
        return peek_error(kExpectedValue);
    }
    return fix_position(invalid_type(found, expected));
  }

  ReadStatus parse_ident(std::string_view rest) {
    for (char expected : rest) {
      auto c = next_char();
      if (!c) return error(kEofValue);
      if (*c != static_cast<uint8_t>(expected)) return error(kExpectedIdent);
    }
    return {};
  }

  // `null`, `true` or `false`, from the next byte (its first letter).
  ReadStatus parse_literal() {
    std::string_view rest = literal_rest(peek_or_null());
    eat_char();
    return parse_ident(rest);
  }

  // Into the list or object whose bracket is the next byte, one level deeper.
  ReadStatus enter() {
    if (--remaining_depth_ == 0) return peek_error(kRecursionLimit);
    eat_char();
    return {};
  }

  // The elements of the list just entered, then its closing bracket.
  ReadStatus visit_seq(FunctionRef<ReadStatus(SeqAccess&)> visit) {
    TextSeqAccess seq(*this);
    ReadStatus ret = visit(seq);
    ++remaining_depth_;
    return closed_after(std::move(ret), end_seq());
  }

  // The first failure of a container's contents or its closing bracket.
  ReadStatus closed_after(ReadStatus contents, ReadStatus closed) const {
    return fix_position(!contents ? std::move(contents) : std::move(closed));
  }

  // Before an element of a list or an entry of an object: past the comma after the previous one.
  // `more` is false at the closing bracket `close`.
  ReadStatus next_entry(bool& first, uint8_t close, std::string_view eof,
                        std::string_view expected_comma_or_end, bool& more) {
    more = false;
    auto peek = parse_whitespace();
    if (!peek) return peek_error(eof);
    if (*peek == close) return {};
    if (*peek == ',' && !first) {
      eat_char();
      peek = parse_whitespace();
    } else if (first) {
      first = false;
    } else {
      return peek_error(expected_comma_or_end);
    }
    if (!peek) return peek_error(kEofValue);
    if (*peek == close) return peek_error(kTrailingComma);
    more = true;
    return {};
  }

  // Inside an object, past `expected` (after any white space); `wrong` when another byte is there.
  ReadStatus eat_in_object(uint8_t expected, std::string_view wrong) {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofObject);
    if (*peek != expected) return peek_error(wrong);
    eat_char();
    return {};
  }

  // Past the opening quotation mark of an object's key.
  ReadStatus open_key() { return eat_in_object('"', kKeyMustBeString); }

  ReadStatus parse_object_colon() { return eat_in_object(':', kExpectedColon); }

  ReadStatus end_seq() {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofList);
    if (*peek == ']') {
      eat_char();
      return {};
    }
    if (*peek == ',') {
      eat_char();
      auto next = parse_whitespace();
      return peek_error(next && *next == ']' ? kTrailingComma : kTrailingCharacters);
    }
    return peek_error(kTrailingCharacters);
  }

  ReadStatus end_map() {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofObject);
    if (*peek == '}') {
      eat_char();
      return {};
    }
    return peek_error(*peek == ',' ? kTrailingComma : kTrailingCharacters);
  }

  ReadStatus read_variant_name(std::span<const std::string_view> variants, std::size_t& index) {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofValue);
    if (*peek != '"') return peek_invalid_type("variant identifier");
    eat_char();
    std::string name;
    if (auto st = parse_str(name); !st) return st;
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (variants[i] == name) {
        index = i;
        return {};
      }
    }
    return fix_position(unknown_variant(name, variants));
  }

  ReadStatus read_unit() {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofValue);
    if (*peek != 'n') return peek_invalid_type("unit");
    eat_char();
    return parse_ident("ull");
  }

  // Numbers. Integers stay exact while they fit 64 bits; the rest becomes a double.
  // From the next byte, a minus sign or a digit.
  ReadStatus parse_signed_number(Number& out) {
    const bool positive = peek_or_null() != '-';
    if (!positive) eat_char();
    return parse_integer(positive, out);
  }

  ReadStatus parse_integer(bool positive, Number& out) {
    auto next = next_char();
    if (!next) return error(kEofValue);
    if (*next == '0') {
      if (is_digit(peek_or_null())) return peek_error(kInvalidNumber);
      return parse_number(positive, 0, out);
    }
    if (*next < '1' || *next > '9') return error(kInvalidNumber);
    uint64_t significand = *next - '0';
    for (;;) {
      uint8_t c = peek_or_null();
      if (!is_digit(c)) return parse_number(positive, significand, out);
      uint64_t digit = c - '0';
      if (overflows(significand, digit, UINT64_MAX)) {
        out.kind = Number::Kind::floating;
        return parse_long_integer(positive, significand, out.f);
      }
      eat_char();
      significand = significand * 10 + digit;
    }
  }

  ReadStatus parse_number(bool positive, uint64_t significand, Number& out) {
    uint8_t c = peek_or_null();
    if (c == '.') {
      out.kind = Number::Kind::floating;
      return parse_decimal(positive, significand, 0, out.f);
    }
    if (is_exponent_mark(c)) {
      out.kind = Number::Kind::floating;
      return parse_exponent(positive, significand, 0, out.f);
    }
    if (positive) {
      out.kind = Number::Kind::unsigned_int;
      out.u = significand;
      return {};
    }
    // -0 and values below the signed range become floating point.
    const auto negated = static_cast<int64_t>(0 - significand);
    if (negated >= 0) {
      out.kind = Number::Kind::floating;
      out.f = -static_cast<double>(significand);
    } else {
      out.kind = Number::Kind::signed_int;
      out.i = negated;
    }
    return {};
  }

  ReadStatus parse_long_integer(bool positive, uint64_t significand, double& out) {
    int32_t exponent = 0;
    for (;;) {
      uint8_t c = peek_or_null();
      if (is_digit(c)) {
        eat_char();
        ++exponent;
      } else if (c == '.') {
        return parse_decimal(positive, significand, exponent, out);
      } else {
        return finish_number(positive, significand, exponent, out);
      }
    }
  }

  ReadStatus parse_decimal(bool positive, uint64_t significand, int32_t exponent_before,
                           double& out) {
    eat_char();
    int32_t exponent_after = 0;
    for (;;) {
      uint8_t c = peek_or_null();
      if (!is_digit(c)) break;
      uint64_t digit = c - '0';
      if (overflows(significand, digit, UINT64_MAX)) {
        return parse_decimal_overflow(positive, significand, exponent_before + exponent_after, out);
      }
      eat_char();
      significand = significand * 10 + digit;
      --exponent_after;
    }
    if (exponent_after == 0) {
      return peek_error(peek() ? kInvalidNumber : kEofValue);
    }
    return finish_number(positive, significand, exponent_before + exponent_after, out);
  }

  ReadStatus parse_decimal_overflow(bool positive, uint64_t significand, int32_t exponent,
                                    double& out) {
    while (is_digit(peek_or_null())) eat_char();
    return finish_number(positive, significand, exponent, out);
  }

  // The digits so far make the number, unless an exponent follows.
  ReadStatus finish_number(bool positive, uint64_t significand, int32_t exponent, double& out) {
    if (is_exponent_mark(peek_or_null())) {
      return parse_exponent(positive, significand, exponent, out);
    }
    return f64_from_parts(positive, significand, exponent, out);
  }

  ReadStatus parse_exponent(bool positive, uint64_t significand, int32_t starting_exponent,
                            double& out) {
    eat_char();
    bool positive_exponent = true;
    uint8_t sign = peek_or_null();
    if (sign == '+') {
      eat_char();
    } else if (sign == '-') {
      eat_char();
      positive_exponent = false;
    }
    auto next = next_char();
    if (!next) return error(kEofValue);
    if (!is_digit(*next)) return error(kInvalidNumber);
    int32_t exponent = *next - '0';
    for (;;) {
      uint8_t c = peek_or_null();
      if (!is_digit(c)) break;
      eat_char();
      int32_t digit = c - '0';
      if (overflows(static_cast<uint64_t>(exponent), static_cast<uint64_t>(digit), INT32_MAX)) {
        // An exponent this large leaves zero, or fails for a non-zero positive power.
        if (significand != 0 && positive_exponent) return error(kNumberOutOfRange);
        while (is_digit(peek_or_null())) eat_char();
        out = positive ? 0.0 : -0.0;
        return {};
      }
      exponent = exponent * 10 + digit;
    }
    int64_t final_exponent = positive_exponent ? int64_t{starting_exponent} + exponent
                                               : int64_t{starting_exponent} - exponent;
    final_exponent = std::clamp<int64_t>(final_exponent, INT32_MIN, INT32_MAX);
    return f64_from_parts(positive, significand, static_cast<int32_t>(final_exponent), out);
  }

  ReadStatus f64_from_parts(bool positive, uint64_t significand, int32_t exponent, double& out) {
    const auto& powers = powers_of_ten();
    double f = static_cast<double>(significand);
    for (;;) {
      const uint64_t magnitude =
          exponent < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(exponent))
                       : static_cast<uint64_t>(exponent);
      if (magnitude < powers.size()) {
        if (exponent >= 0) {
          f *= powers[magnitude];
          if (std::isinf(f)) return error(kNumberOutOfRange);
        } else {
          f /= powers[magnitude];
        }
        break;
      }
      if (f == 0) break;
      if (exponent >= 0) return error(kNumberOutOfRange);
      f /= 1e308;
      exponent += 308;
    }
    out = positive ? f : -f;
    return {};
  }

  // Strings.
  void skip_to_escape() {
    while (index_ < text_.size()) {
      uint8_t c = byte_at(index_);
      if (c == '"' || c == '\\' || c < 0x20) return;
      ++index_;
    }
  }

  ReadStatus parse_str(std::string& out) {
    out.clear();
    std::size_t start = index_;
    for (;;) {
      skip_to_escape();
      if (index_ == text_.size()) return error(kEofString);
      uint8_t c = byte_at(index_);
      if (c == '"') {
        out.append(text_.substr(start, index_ - start));
        ++index_;
        if (!base::is_utf8(out)) return error(kInvalidCodePoint);
        return {};
      }
      if (c == '\\') {
        out.append(text_.substr(start, index_ - start));
        ++index_;
        if (auto st = parse_escape(out); !st) return st;
        start = index_;
        continue;
      }
      ++index_;
      return error(kControlCharacter);
    }
  }

  ReadStatus parse_escape(std::string& out) {
    auto c = next_char();
    if (!c) return error(kEofString);
    if (*c == 'u') return parse_unicode_escape(out);
    const char plain = simple_escape(*c);
    if (plain == 0) return error(kInvalidEscape);
    out += plain;
    return {};
  }

  // After "\u": one code unit, or a surrogate pair written as two escapes.
  ReadStatus parse_unicode_escape(std::string& out) {
    uint16_t first = 0;
    if (auto st = decode_hex_escape(first); !st) return st;
    if (first >= 0xDC00 && first <= 0xDFFF) return error(kLoneSurrogate);
    if (first < 0xD800 || first > 0xDBFF) {
      base::append_utf8(out, first);
      return {};
    }
    for (char expected : {'\\', 'u'}) {
      auto c = peek();
      if (!c) return error(kEofString);
      eat_char();
      if (*c != static_cast<uint8_t>(expected)) return error(kUnexpectedEndOfHexEscape);
    }
    uint16_t second = 0;
    if (auto st = decode_hex_escape(second); !st) return st;
    if (second < 0xDC00 || second > 0xDFFF) return error(kLoneSurrogate);
    base::append_utf8(out,
                      ((uint32_t{first} - 0xD800) << 10 | (uint32_t{second} - 0xDC00)) + 0x10000);
    return {};
  }

  ReadStatus decode_hex_escape(uint16_t& out) {
    if (text_.size() - index_ < 4) {
      index_ = text_.size();
      return error(kEofString);
    }
    int value = 0;
    bool valid = true;
    for (std::size_t k = 0; k < 4; ++k) {
      int h = base::hex_value(static_cast<char>(byte_at(index_ + k)));
      valid = valid && h >= 0;
      value = (value << 4) | (h & 0xF);
    }
    index_ += 4;
    if (!valid) return error(kInvalidEscape);
    out = static_cast<uint16_t>(value);
    return {};
  }

  // Skipping a value of an undeclared key: checked for syntax, kept nowhere, nested without
  // recursion.
  ReadStatus ignore_value() {
    std::string enclosing;  // the open brackets, innermost last
    for (;;) {
      auto peek = parse_whitespace();
      if (!peek) return peek_error(kEofValue);
      bool opened = false;
      switch (*peek) {
        case 'n':
        case 't':
        case 'f':
          if (auto st = parse_literal(); !st) return st;
          break;
        case '-':
          eat_char();
          if (auto st = ignore_integer(); !st) return st;
          break;
        case '"':
          eat_char();
          if (auto st = ignore_str(); !st) return st;
          break;
        case '[':
        case '{':
          enclosing += static_cast<char>(*peek);
          eat_char();
          opened = true;
          break;
        default:
          if (!is_digit(*peek)) return peek_error(kExpectedValue);
          if (auto st = ignore_integer(); !st) return st;
      }
      if (enclosing.empty()) return {};

      // After a value (or an opening bracket): close what ends here, then expect the next one.
      bool accept_comma = !opened;
      for (;;) {
        char frame = enclosing.back();
        auto next = parse_whitespace();
        if (!next) return peek_error(frame == '[' ? kEofList : kEofObject);
        if (*next == ',' && accept_comma) {
          eat_char();
          break;
        }
        const bool closes = (*next == ']' && frame == '[') || (*next == '}' && frame == '{');
        if (!closes) {
          if (accept_comma) {
            return peek_error(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd);
          }
          break;
        }
        eat_char();
        enclosing.pop_back();
        if (enclosing.empty()) return {};
        accept_comma = true;
      }

      if (enclosing.back() == '{') {
        if (auto st = open_key(); !st) return st;
        if (auto st = ignore_str(); !st) return st;
        if (auto st = parse_object_colon(); !st) return st;
      }
    }
  }

  ReadStatus ignore_integer() {
    uint8_t c = next_char_or_null();
    if (c == '0') {
      if (is_digit(peek_or_null())) return peek_error(kInvalidNumber);
    } else if (c >= '1' && c <= '9') {
      while (is_digit(peek_or_null())) eat_char();
    } else {
      return error(kInvalidNumber);
    }
    uint8_t next = peek_or_null();
    if (next == '.') return ignore_decimal();
    if (is_exponent_mark(next)) return ignore_exponent();
    return {};
  }

  ReadStatus ignore_decimal() {
    eat_char();
    bool any_digit = false;
    while (is_digit(peek_or_null())) {
      eat_char();
      any_digit = true;
    }
    if (!any_digit) return peek_error(kInvalidNumber);
    if (is_exponent_mark(peek_or_null())) return ignore_exponent();
    return {};
  }

  ReadStatus ignore_exponent() {
    eat_char();
    uint8_t sign = peek_or_null();
    if (sign == '+' || sign == '-') eat_char();
    if (!is_digit(next_char_or_null())) return error(kInvalidNumber);
    while (is_digit(peek_or_null())) eat_char();
    return {};
  }

  ReadStatus ignore_str() {
    for (;;) {
      skip_to_escape();
      if (index_ == text_.size()) return error(kEofString);
      uint8_t c = byte_at(index_);
      if (c == '"') {
        ++index_;
        return {};
      }
      if (c != '\\') return error(kControlCharacter);
      ++index_;
      auto e = next_char();
      if (!e) return error(kEofString);
      if (*e == 'u') {
        uint16_t ignored = 0;
        if (auto st = decode_hex_escape(ignored); !st) return st;
      } else if (simple_escape(*e) == 0) {
        return error(kInvalidEscape);
      }
    }
  }

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = kMaxDepth;
};

}  // namespace

ReadStatus read_json_text(std::string_view text, ReadInto read) {
  TextDeserializer de(text);
  if (auto st = read(de); !st) return st;
  return de.end();
}

}  // namespace zelvo::records
