// The typed JSON reader: reads the records from JSON text or from a parsed JSON value and reports
// the system's exact error texts ("missing field `id`", "invalid type: null, expected a string",
// "duplicate field `id` at line 1 column 14", ...).
//
// A record describes its fields once (name, kind, how to read the value); the same description
// reads the object form and the array form of the record, from text and from a value. Reading from
// text is one forward pass that stops at the first error, so a type error early in the text wins
// over a syntax error later on, and duplicate keys are seen (a parsed value has lost them).
#pragma once

#include <fmt/format.h>

#include <bitset>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "records/function_ref.h"

namespace zelvo::records {

// A reader error: its message and, when read from text, where it was met (line and column count
// from 1; line 0 means that no position is known yet).
struct ReadError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  // The message, followed by " at line {} column {}" when the position is known.
  std::string text() const;
};

// The outcome of reading one value; a failed read is returned as `base::unexpected(ReadError)`.
using ReadStatus = Expected<void, ReadError>;
using ReadFailure = base::Unexpected<ReadError>;

// A JSON number as found: non-negative integers are unsigned, negative ones signed, and anything
// with a fraction or an exponent (or beyond the 64-bit ranges) floating point.
struct Number {
  enum class Kind { unsigned_int, signed_int, floating };
  Kind kind = Kind::unsigned_int;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0;
};

// What the reader found where the record needed something else.
struct Unexpected {
  enum class Kind { null, boolean, unsigned_int, signed_int, floating, string, sequence, map };
  Kind kind = Kind::null;
  bool boolean = false;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0;
  std::string string;

  static Unexpected null() { return {}; }
  static Unexpected of_bool(bool b);
  static Unexpected of_unsigned(uint64_t u);
  static Unexpected of_signed(int64_t i);
  static Unexpected of_float(double f);
  static Unexpected of_string(std::string s);
  static Unexpected sequence();
  static Unexpected map();
  static Unexpected of_number(const Number& n);

  // "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"", "sequence",
  // "map".
  std::string describe() const;
};

// How the reader describes a parsed JSON value it did not expect.
Unexpected unexpected_value(const nlohmann::json& value);

ReadFailure invalid_type(const Unexpected& found, std::string_view expected);
ReadFailure invalid_value(const Unexpected& found, std::string_view expected);
ReadFailure invalid_length(std::size_t length, std::string_view expected);
ReadFailure missing_field(std::string_view field);
ReadFailure duplicate_field(std::string_view field);
ReadFailure unknown_variant(std::string_view variant, std::span<const std::string_view> variants);

class Deserializer;
using ReadInto = FunctionRef<ReadStatus(Deserializer&)>;

// The elements of a JSON array, one at a time.
class SeqAccess {
 public:
  // Sets has_element to false at the end of the array; otherwise hands the next element to read.
  virtual ReadStatus next_element(bool& has_element, ReadInto read) = 0;

 protected:
  ~SeqAccess() = default;
};

// The members of a JSON object, one at a time: next_key, then next_value or skip_value.
class MapAccess {
 public:
  // Leaves key empty at the end of the object.
  virtual ReadStatus next_key(std::optional<std::string>& key) = 0;
  virtual ReadStatus next_value(ReadInto read) = 0;
  virtual ReadStatus skip_value() = 0;

 protected:
  ~MapAccess() = default;
};

// A record being read: from an object (by key) or from an array (fields in declared order).
class StructVisitor {
 public:
  virtual std::string_view record_name() const = 0;
  virtual ReadStatus visit_map(MapAccess& map) = 0;
  virtual ReadStatus visit_seq(SeqAccess& seq) = 0;

 protected:
  ~StructVisitor() = default;
};

// One JSON value, read as the caller expects it to be.
class Deserializer {
 public:
  virtual ReadStatus read_string(std::string& out) = 0;
  virtual ReadStatus read_bool(bool& out) = 0;
  // `expected` names the target type ("u16", "i64") in an invalid-type error; `visit` judges the
  // number found.
  virtual ReadStatus read_number(std::string_view expected,
                                 FunctionRef<ReadStatus(const Number&)> visit) = 0;
  // Consumes a null and reports it; any other value is left for the next read.
  virtual ReadStatus take_null(bool& was_null) = 0;
  virtual ReadStatus read_seq(FunctionRef<ReadStatus(SeqAccess&)> visit) = 0;
  virtual ReadStatus read_struct(StructVisitor& visitor) = 0;
  // An enumeration of unit variants: the variant's name as a string, or {"name":null}.
  virtual ReadStatus read_unit_variant(std::span<const std::string_view> variants,
                                       std::size_t& index) = 0;

 protected:
  ~Deserializer() = default;
};

// Reads one value from JSON text with `read`; only white space may follow it. Every error carries
// " at line {} column {}".
ReadStatus read_json_text(std::string_view text, ReadInto read);
// Reads from an already parsed JSON value; errors carry no position.
ReadStatus read_json_value(const nlohmann::json& value, ReadInto read);

// Readers of the field types.
ReadStatus read_value(Deserializer& d, std::string& out);
ReadStatus read_value(Deserializer& d, bool& out);
ReadStatus read_value(Deserializer& d, uint16_t& out);
ReadStatus read_value(Deserializer& d, uint32_t& out);
ReadStatus read_value(Deserializer& d, uint64_t& out);
ReadStatus read_value(Deserializer& d, int64_t& out);
template <class T>
ReadStatus read_value(Deserializer& d, std::optional<T>& out);
template <class T>
ReadStatus read_value(Deserializer& d, std::vector<T>& out);

// An optional value: null (or, in a record's object, an absent key) is none.
template <class T>
ReadStatus read_value(Deserializer& d, std::optional<T>& out) {
  bool was_null = false;
  if (auto st = d.take_null(was_null); !st) return st;
  if (was_null) {
    out.reset();
    return {};
  }
  T value{};
  if (auto st = read_value(d, value); !st) return st;
  out = std::move(value);
  return {};
}

template <class T>
ReadStatus read_value(Deserializer& d, std::vector<T>& out) {
  out.clear();
  return d.read_seq([&out](SeqAccess& seq) -> ReadStatus {
    for (;;) {
      T element{};
      bool has_element = false;
      auto st = seq.next_element(has_element,
                                 [&element](Deserializer& e) { return read_value(e, element); });
      if (!st) return st;
      if (!has_element) return {};
      out.push_back(std::move(element));
    }
  });
}

// How a record field treats absence: required fields must be given; optional ones are none when
// absent or null; defaulted ones keep the record's default when absent and reject null.
enum class FieldKind { required, optional, defaulted };

template <class R>
struct Field {
  std::string_view name;
  FieldKind kind;
  ReadStatus (*read)(Deserializer&, R&);
};

template <auto Member>
struct MemberOf;
template <class R, class T, T R::*Member>
struct MemberOf<Member> {
  using Record = R;
};

// field<&Address::email>("email", FieldKind::required)
template <auto Member>
constexpr Field<typename MemberOf<Member>::Record> field(std::string_view name, FieldKind kind) {
  using R = typename MemberOf<Member>::Record;
  return {name, kind, [](Deserializer& d, R& record) { return read_value(d, record.*Member); }};
}

template <class R>
class RecordVisitor final : public StructVisitor {
 public:
  static constexpr std::size_t kMaxFields = 64;

  RecordVisitor(std::string_view name, std::span<const Field<R>> fields, R& out)
      : name_(name), fields_(fields), out_(out) {}

  std::string_view record_name() const override { return name_; }

  ReadStatus visit_map(MapAccess& map) override {
    std::bitset<kMaxFields> seen;
    for (;;) {
      std::optional<std::string> key;
      if (auto st = map.next_key(key); !st) return st;
      if (!key) break;
      std::size_t i = 0;
      while (i < fields_.size() && fields_[i].name != *key) ++i;
      if (i == fields_.size()) {
        if (auto st = map.skip_value(); !st) return st;
        continue;
      }
      if (seen[i]) return duplicate_field(fields_[i].name);
      const Field<R>& f = fields_[i];
      if (auto st = map.next_value([&](Deserializer& d) { return f.read(d, out_); }); !st) {
        return st;
      }
      seen[i] = true;
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (!seen[i] && fields_[i].kind == FieldKind::required) return missing_field(fields_[i].name);
    }
    return {};
  }

  ReadStatus visit_seq(SeqAccess& seq) override {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const Field<R>& f = fields_[i];
      bool has_element = false;
      auto st = seq.next_element(has_element, [&](Deserializer& d) { return f.read(d, out_); });
      if (!st) return st;
      if (!has_element && f.kind != FieldKind::defaulted) {
        return invalid_length(i, fmt::format("struct {} with {} elements", name_, fields_.size()));
      }
    }
    return {};
  }

 private:
  std::string_view name_;
  std::span<const Field<R>> fields_;
  R& out_;
};

// Reads a record named `name` (the name that error texts give it) whose fields are `fields`.
template <class R>
ReadStatus read_record(Deserializer& d, std::string_view name, std::span<const Field<R>> fields,
                       R& out) {
  RecordVisitor<R> visitor(name, fields, out);
  return d.read_struct(visitor);
}

// Reads a T from JSON text; the error is the reader's text with its position.
template <class T>
Result<T> from_json_text(std::string_view text) {
  T value{};
  auto st = read_json_text(text, [&value](Deserializer& d) { return read_value(d, value); });
  if (!st) return err(st.error().text());
  return value;
}

// Reads a T from a parsed JSON value; the error is the reader's text without position.
template <class T>
Result<T> from_json_value(const nlohmann::json& json) {
  T value{};
  auto st = read_json_value(json, [&value](Deserializer& d) { return read_value(d, value); });
  if (!st) return err(st.error().text());
  return value;
}

}  // namespace zelvo::records
