/*
 * Parses a JSON number by gathering its digits in a 64-bit significand and tracking a decimal
 * exponent beside it. A plain integer that fits is returned exactly; a fraction, an exponent or
 * too many digits leads to f64_from_parts, which scales the significand by a power of ten. For
 * example, 12.34 becomes 1234 with exponent -2, then 1234 / 100. Reading and skipping share this
 * path and the caller's cursor, which on success stands just after the number.
 */
#include "records/json_text_number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace zelvo::records {
namespace {

constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";

// 1e0 .. 1e308, each the double nearest to the exact power, as a literal would give it.
const std::array<double, 309>& powers_of_ten() {
  // Built once, on first use. The table stops at 1e308 because 1e309 is beyond the range of a
  // double.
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

// Would value * 10 + digit exceed max?
bool overflows(uint64_t value, uint64_t digit, uint64_t max) {
  // Tested without doing the multiplication, which would wrap. For UINT64_MAX the limit is
  // 1844674407370955161 followed by 5: a next digit of 5 still fits, 6 does not.
  return value >= max / 10 && (value > max / 10 || digit > max % 10);
}

bool is_exponent_mark(uint8_t c) {
  return c == 'e' || c == 'E';
}

// One pass over a number's grammar. When skipping, the value is still worked out (it costs little)
// but never judged: only the grammar can fail.
class NumberText {
 public:
  NumberText(TextCursor& c, bool skipping) : c_(c), skipping_(skipping) {}

  // From the next byte, a minus sign or a digit.
  ReadStatus parse_signed_number(Number& out) {
    const bool positive = c_.peek_or_null() != '-';
    if (!positive) c_.eat_char();
    return parse_integer(positive, out);
  }

 private:
  // Text that ends inside a number: a skipped one is an invalid number.
  std::string_view eof() const { return skipping_ ? kInvalidNumber : kEofValue; }

  ReadStatus parse_integer(bool positive, Number& out) {
    auto next = c_.next_char();
    if (!next) return c_.error(eof());
    if (*next == '0') {
      // A leading zero must stand alone before any fraction or exponent: 0.5 is read, 05 fails at
      // the 5.
      if (is_digit(c_.peek_or_null())) return c_.peek_error(kInvalidNumber);
      return parse_number(positive, 0, out);
    }
    if (*next < '1' || *next > '9') return c_.error(kInvalidNumber);
    uint64_t significand = *next - '0';
    for (;;) {
      uint8_t c = c_.peek_or_null();
      if (!is_digit(c)) return parse_number(positive, significand, out);
      uint64_t digit = c - '0';
      // The digit is still unread at this point, so parse_long_integer counts it:
      // 18446744073709551616 goes on as 1844674407370955161 with exponent 1.
      if (overflows(significand, digit, UINT64_MAX)) {
        out.kind = Number::Kind::floating;
        return parse_long_integer(positive, significand, out.f);
      }
      c_.eat_char();
      significand = significand * 10 + digit;
    }
  }

  ReadStatus parse_number(bool positive, uint64_t significand, Number& out) {
    uint8_t c = c_.peek_or_null();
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
    // The unsigned subtraction wraps, and the sign of the result tells whether the value fits. 5
    // gives -5, and 9223372036854775808 gives the lowest int64_t; 0 stays 0 and
    // 9223372036854775809 gives 9223372036854775807, so both of these take the floating-point
    // branch.
    if (negated >= 0) {
      out.kind = Number::Kind::floating;
      out.f = -static_cast<double>(significand);
    } else {
      out.kind = Number::Kind::signed_int;
      out.i = negated;
    }
    return {};
  }

  // The significand is full, so further integer digits are dropped and each raises the exponent by
  // one to keep the magnitude.
  ReadStatus parse_long_integer(bool positive, uint64_t significand, double& out) {
    int32_t exponent = 0;
    for (;;) {
      uint8_t c = c_.peek_or_null();
      if (is_digit(c)) {
        c_.eat_char();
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
    c_.eat_char();
    int32_t exponent_after = 0;
    for (;;) {
      uint8_t c = c_.peek_or_null();
      if (!is_digit(c)) break;
      uint64_t digit = c - '0';
      if (overflows(significand, digit, UINT64_MAX)) {
        // Unlike dropped integer digits, dropped fraction digits leave the exponent alone: they
        // lie to the right of the digits already kept.
        return parse_decimal_overflow(positive, significand, exponent_before + exponent_after, out);
      }
      c_.eat_char();
      significand = significand * 10 + digit;
      --exponent_after;
    }
    // At least one digit must follow the point. "1.x" is an invalid number at the x; "1." at the
    // end of the text gets the message of eof().
    if (exponent_after == 0) {
      return c_.peek_error(c_.peek() ? kInvalidNumber : eof());
    }
    return finish_number(positive, significand, exponent_before + exponent_after, out);
  }

  ReadStatus parse_decimal_overflow(bool positive, uint64_t significand, int32_t exponent,
                                    double& out) {
    while (is_digit(c_.peek_or_null())) c_.eat_char();
    return finish_number(positive, significand, exponent, out);
  }

  // The digits so far make the number, unless an exponent follows.
  ReadStatus finish_number(bool positive, uint64_t significand, int32_t exponent, double& out) {
    if (is_exponent_mark(c_.peek_or_null())) {
      return parse_exponent(positive, significand, exponent, out);
    }
    return f64_from_parts(positive, significand, exponent, out);
  }

  // The written exponent is added to the one the digits already produced: 1.5e3 arrives as 15 with
  // -1, ends with 2, and gives 15 * 100.
  ReadStatus parse_exponent(bool positive, uint64_t significand, int32_t starting_exponent,
                            double& out) {
    c_.eat_char();
    bool positive_exponent = true;
    uint8_t sign = c_.peek_or_null();
    if (sign == '+') {
      c_.eat_char();
    } else if (sign == '-') {
      c_.eat_char();
      positive_exponent = false;
    }
    auto next = c_.next_char();
    if (!next) return c_.error(eof());
    if (!is_digit(*next)) return c_.error(kInvalidNumber);
    int32_t exponent = *next - '0';
    for (;;) {
      uint8_t c = c_.peek_or_null();
      if (!is_digit(c)) break;
      c_.eat_char();
      int32_t digit = c - '0';
      // 1e99999999999 is out of range, whereas 0e99999999999 and 1e-99999999999 are read as zero.
      // The remaining digits must still be consumed, or the cursor would stop inside the number.
      if (overflows(static_cast<uint64_t>(exponent), static_cast<uint64_t>(digit), INT32_MAX)) {
        // An exponent this large leaves zero, or fails for a non-zero positive power.
        if (significand != 0 && positive_exponent && !skipping_) {
          return c_.error(kNumberOutOfRange);
        }
        while (is_digit(c_.peek_or_null())) c_.eat_char();
        out = positive ? 0.0 : -0.0;
        return {};
      }
      exponent = exponent * 10 + digit;
    }
    // Summed in 64 bits because a starting exponent of -5 with a written -2147483647 falls below
    // INT32_MIN; the clamp then makes the narrowing valid.
    int64_t final_exponent = positive_exponent ? int64_t{starting_exponent} + exponent
                                               : int64_t{starting_exponent} - exponent;
    final_exponent = std::clamp<int64_t>(final_exponent, INT32_MIN, INT32_MAX);
    return f64_from_parts(positive, significand, static_cast<int32_t>(final_exponent), out);
  }

  ReadStatus f64_from_parts(bool positive, uint64_t significand, int32_t exponent, double& out) {
    // Leaving before any range check is what lets a skipped 1e999 pass. `out` stays unset, so a
    // skipped value must not be used.
    if (skipping_) return {};
    const auto& powers = powers_of_ten();
    double f = static_cast<double>(significand);
    for (;;) {
      // Widened before negation, since the magnitude of INT32_MIN does not fit an int32_t.
      const uint64_t magnitude =
          exponent < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(exponent))
                       : static_cast<uint64_t>(exponent);
      if (magnitude < powers.size()) {
        if (exponent >= 0) {
          f *= powers[magnitude];
          // A power from the table can still push the product too far: 2e308 becomes infinity here
          // and is refused.
          if (std::isinf(f)) return c_.error(kNumberOutOfRange);
        } else {
          f /= powers[magnitude];
        }
        break;
      }
      // Zero stays zero under any exponent, so 0e999 is not out of range, and a value that has
      // underflowed ends the loop at once.
      if (f == 0) break;
      // The exponent is at least 309 here and the significand at least 1, so the result cannot fit
      // a double.
      if (exponent >= 0) return c_.error(kNumberOutOfRange);
      // Exponents below -308 are applied in steps: 1234567890123456789e-320 is divided by 1e308,
      // then by 1e12, and remains a non-zero double.
      f /= 1e308;
      exponent += 308;
    }
    // The sign goes on last, so a negative number that came out as zero is returned as -0.0.
    out = positive ? f : -f;
    return {};
  }

  TextCursor& c_;
  const bool skipping_;
};

}  // namespace

// After a failure `out` may be partly written, for instance with its kind already set to floating,
// so it is meaningful on success alone.
ReadStatus read_number_text(TextCursor& c, Number& out) {
  return NumberText(c, false).parse_signed_number(out);
}

ReadStatus skip_number_text(TextCursor& c) {
  Number ignored;
  return NumberText(c, true).parse_signed_number(ignored);
}

}  // namespace zelvo::records
