// Reading records straight from JSON text, one forward pass, with the position of every error
// (json_text_cursor.h). Numbers and strings have files of their own.
#include <cstdint>
#include <string>

#include "records/json_reader.h"
#include "records/json_text_cursor.h"
#include "records/json_text_number.h"
#include "records/json_text_string.h"

namespace zelvo::records {
namespace {

constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// Counted down in enter(), which fails on reaching 0: the 127th nested bracket leaves 1 and is
// accepted, the 128th leaves 0 and is refused.
constexpr int kMaxDepth = 128;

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

// A read method skips white space, looks at the next byte and commits to a value by it, without
// going back. The cursor is a private base, so the string and number functions and the nested
// access classes move the same position.
class TextDeserializer final : public Deserializer, private TextCursor {
 public:
  explicit TextDeserializer(std::string_view text) : TextCursor(text) {}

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
    return read_string_text(*this, out);
  }

  ReadStatus read_bool(bool& out) override {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofValue);
    if (*peek != 't' && *peek != 'f') return peek_invalid_type("a boolean");
    if (auto st = parse_literal(); !st) return st;
    // `peek` still holds the first letter although the cursor has passed the word. `out` is set
    // once the whole word has matched, so `trux` leaves it alone.
    out = *peek == 't';
    return {};
  }

  ReadStatus read_number(std::string_view expected,
                         FunctionRef<ReadStatus(const Number&)> visit) override {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofValue);
    if (*peek != '-' && !is_digit(*peek)) return peek_invalid_type(expected);
    Number n;
    if (auto st = read_number_text(*this, n); !st) return st;
    // The callback sees the number but not the cursor, so an error it returns is given its
    // position here.
    return fix_position(visit(n));
  }

  // A probe before an optional value: for anything but `n` it consumes white space at most and
  // succeeds, so the caller can go on to read the value. End of input is no error here; the read
  // that follows reports it. A leading `n` commits, so `nul` fails rather than counting as not
  // null.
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
    // The level is given back even when the visitor failed. end_map() also runs in either case, as
    // an argument of closed_after(), but its error counts only if the contents were read without
    // one.
    ++remaining_depth_;
    return closed_after(std::move(ret), end_map());
  }

  // Accepts `"name"` or `{"name":null}`; a second entry fails at its comma, since `}` has to
  // follow the null. `index` is set as soon as the name matches, so it can have changed even when
  // the rest of the object then fails.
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
  // Hands out one element per call and stops in front of `]`, which stays for end_seq(). If a
  // visitor stops earlier, end_seq() meets the comma or element left over and reports it.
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

  // A key from next_key() must be followed by exactly one next_value() or skip_value(): these take
  // the colon, and a second next_key() would find it where it expects a comma or `}`.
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
      if (auto st = read_string_text(de_, text); !st) return st;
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
        if (auto st = read_number_text(*this, n); !st) return st;
        found = Unexpected::of_number(n);
        break;
      }
      case '"': {
        eat_char();
        std::string text;
        if (auto st = read_string_text(*this, text); !st) return st;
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

  // A byte that differs has already been consumed when the error is made. What follows the word is
  // not looked at: `nullx` passes here, and the `x` is left to the next read.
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
    // At the limit the bracket is not eaten and is still the next byte for peek_error(). After a
    // success the caller has to add the level back once the contents are read.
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

  // Expects `]` where the visitor stopped. If it took two elements of `[1,2,3]`, the comma is
  // eaten and the 3 gives `trailing characters`; `[1,2,]` gives `trailing comma`.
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
    // Unlike in a list, the comma is not eaten, and what follows it makes no difference.
    return peek_error(*peek == ',' ? kTrailingComma : kTrailingCharacters);
  }

  ReadStatus read_variant_name(std::span<const std::string_view> variants, std::size_t& index) {
    auto peek = parse_whitespace();
    if (!peek) return peek_error(kEofValue);
    if (*peek != '"') return peek_invalid_type("variant identifier");
    eat_char();
    std::string name;
    if (auto st = read_string_text(*this, name); !st) return st;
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
        case '"':
          eat_char();
          if (auto st = skip_string_text(*this); !st) return st;
          break;
        case '[':
        case '{':
          enclosing += static_cast<char>(*peek);
          eat_char();
          opened = true;
          break;
        default:
          if (*peek != '-' && !is_digit(*peek)) return peek_error(kExpectedValue);
          if (auto st = skip_number_text(*this); !st) return st;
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
        // Right after an opening bracket, any other byte is taken for the first entry and left for
        // the code below. The wrong bracket in `[}` goes the same way and fails there as a value.
        if (!closes) {
          if (accept_comma) {
            return peek_error(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd);
          }
          break;
        }
        eat_char();
        enclosing.pop_back();
        if (enclosing.empty()) return {};
        // The container just closed is itself a finished value of the one around it, so a comma or
        // a further closing bracket may follow.
        accept_comma = true;
      }

      // Key and colon are skipped here, so that the outer loop starts at a value in lists and
      // objects alike. A closing bracket after a comma is not accepted: `[1,]` gives `expected
      // value` and `{"a":1,}` gives `key must be a string`.
      if (enclosing.back() == '{') {
        if (auto st = open_key(); !st) return st;
        if (auto st = skip_string_text(*this); !st) return st;
        if (auto st = parse_object_colon(); !st) return st;
      }
    }
  }

  int remaining_depth_ = kMaxDepth;
};

}  // namespace

// The check for trailing text comes after `read` has succeeded, so what it stored is already in
// place when that check fails.
ReadStatus read_json_text(std::string_view text, ReadInto read) {
  TextDeserializer de(text);
  if (auto st = read(de); !st) return st;
  return de.end();
}

}  // namespace zelvo::records
