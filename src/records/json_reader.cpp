#include "records/json_reader.h"

#include <limits>

namespace zelvo::records {
namespace {

constexpr std::string_view kI64 = "i64";

ReadFailure message(std::string text) {
  return ReadFailure{ReadError{std::move(text)}};
}

// The number visitor of an unsigned integer type that holds values up to `max`.
ReadStatus read_unsigned(Deserializer& d, uint64_t max, std::string_view expected, uint64_t& out) {
  return d.read_number(expected, [&](const Number& n) -> ReadStatus {
    switch (n.kind) {
      case Number::Kind::unsigned_int:
        if (n.u > max) return invalid_value(Unexpected::of_unsigned(n.u), expected);
        out = n.u;
        return {};
      case Number::Kind::signed_int:
        // The sign test has to come before the cast: -1 cast to uint64_t is 18446744073709551615,
        // which would pass the range test of a u64.
        if (n.i < 0 || static_cast<uint64_t>(n.i) > max) {
          return invalid_value(Unexpected::of_signed(n.i), expected);
        }
        out = static_cast<uint64_t>(n.i);
        return {};
      case Number::Kind::floating:
        break;
    }
    // Floating-point numbers end up here, even whole ones: 1.0 for a u16 is an invalid type, while
    // 70000 is an invalid value.
    return invalid_type(Unexpected::of_float(n.f), expected);
  });
}

}  // namespace

std::string ReadError::text() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

Unexpected Unexpected::of_bool(bool b) {
  Unexpected u;
  u.kind = Kind::boolean;
  u.boolean = b;
  return u;
}

Unexpected Unexpected::of_unsigned(uint64_t value) {
  Unexpected u;
  u.kind = Kind::unsigned_int;
  u.u = value;
  return u;
}

Unexpected Unexpected::of_signed(int64_t value) {
  Unexpected u;
  u.kind = Kind::signed_int;
  u.i = value;
  return u;
}

Unexpected Unexpected::of_float(double value) {
  Unexpected u;
  u.kind = Kind::floating;
  u.f = value;
  return u;
}

Unexpected Unexpected::of_string(std::string s) {
  Unexpected u;
  u.kind = Kind::string;
  u.string = std::move(s);
  return u;
}

Unexpected Unexpected::sequence() {
  Unexpected u;
  u.kind = Kind::sequence;
  return u;
}

Unexpected Unexpected::map() {
  Unexpected u;
  u.kind = Kind::map;
  return u;
}

Unexpected Unexpected::of_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::unsigned_int:
      return of_unsigned(n.u);
    case Number::Kind::signed_int:
      return of_signed(n.i);
    case Number::Kind::floating:
      break;
  }
  return of_float(n.f);
}

ReadFailure invalid_type(const Unexpected& found, std::string_view expected) {
  return message(fmt::format("invalid type: {}, expected {}", found.describe(), expected));
}

ReadFailure invalid_value(const Unexpected& found, std::string_view expected) {
  return message(fmt::format("invalid value: {}, expected {}", found.describe(), expected));
}

// RecordVisitor::visit_seq passes the index of the field that found no element, so a record whose
// third field is required reports length 2 for a two-element array.
ReadFailure invalid_length(std::size_t length, std::string_view expected) {
  return message(fmt::format("invalid length {}, expected {}", length, expected));
}

ReadFailure missing_field(std::string_view field) {
  return message(fmt::format("missing field `{}`", field));
}

ReadFailure duplicate_field(std::string_view field) {
  return message(fmt::format("duplicate field `{}`", field));
}

// The wording follows the number of variants: `a`, then `a` or `b`, then one of `a`, `b`, `c`. An
// empty list gets a sentence of its own, as there is no name to offer.
ReadFailure unknown_variant(std::string_view variant, std::span<const std::string_view> variants) {
  if (variants.empty()) {
    return message(fmt::format("unknown variant `{}`, there are no variants", variant));
  }
  std::string expected;
  if (variants.size() == 1) {
    expected = fmt::format("`{}`", variants[0]);
  } else if (variants.size() == 2) {
    expected = fmt::format("`{}` or `{}`", variants[0], variants[1]);
  } else {
    expected = "one of ";
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (i > 0) expected += ", ";
      expected += fmt::format("`{}`", variants[i]);
    }
  }
  return message(fmt::format("unknown variant `{}`, expected {}", variant, expected));
}

ReadStatus read_value(Deserializer& d, std::string& out) {
  return d.read_string(out);
}

ReadStatus read_value(Deserializer& d, bool& out) {
  return d.read_bool(out);
}

ReadStatus read_value(Deserializer& d, uint16_t& out) {
  uint64_t v = 0;
  auto st = read_unsigned(d, std::numeric_limits<uint16_t>::max(), "u16", v);
  // The narrowing loses nothing, because read_unsigned has already refused values above 65535.
  if (st) out = static_cast<uint16_t>(v);
  return st;
}

ReadStatus read_value(Deserializer& d, uint32_t& out) {
  uint64_t v = 0;
  auto st = read_unsigned(d, std::numeric_limits<uint32_t>::max(), "u32", v);
  if (st) out = static_cast<uint32_t>(v);
  return st;
}

// `out` can be passed straight through, as read_unsigned assigns it after its checks. With the
// full 64-bit maximum no unsigned number is refused.
ReadStatus read_value(Deserializer& d, uint64_t& out) {
  return read_unsigned(d, std::numeric_limits<uint64_t>::max(), "u64", out);
}

ReadStatus read_value(Deserializer& d, int64_t& out) {
  return d.read_number(kI64, [&out](const Number& n) -> ReadStatus {
    switch (n.kind) {
      case Number::Kind::unsigned_int:
        // Non-negative numbers arrive as unsigned, so the upper bound is tested here:
        // 9223372036854775807 is accepted, while 9223372036854775808 would turn negative in the
        // cast below.
        if (n.u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
          return invalid_value(Unexpected::of_unsigned(n.u), kI64);
        }
        out = static_cast<int64_t>(n.u);
        return {};
      case Number::Kind::signed_int:
        out = n.i;
        return {};
      case Number::Kind::floating:
        break;
    }
    return invalid_type(Unexpected::of_float(n.f), kI64);
  });
}

}  // namespace zelvo::records
