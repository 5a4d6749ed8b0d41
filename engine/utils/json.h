// JSON in and out of the engine. Every export takes and gives JSON texts; nothing here throws:
// parse failures and wrong shapes come back as error values, and writing never fails on text that
// is not valid UTF-8 (such bytes are replaced).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/expected.h"

namespace zelvo::engine {

// Objects keep the order in which their keys were written: records go out with their fields in
// the documented order and element attributes keep the page's order.
using Json = nlohmann::ordered_json;
// Keyed by sorted map: for large inputs with many keys (the cache file), where lookups must be
// fast.
using MapJson = nlohmann::json;

// Parses `text`; the error is the parser's own message.
Result<Json> parse_json(std::string_view text);

std::string dump(const Json& value);
std::string dump(const MapJson& value);

// The reader's answer for input it cannot decode: {"_error": message, "_preview": start of input}.
std::string error_answer(std::string_view message, std::string_view input);

// Tolerant accessors: a missing member, or one of another type, reads as absent.
template <class J>
const J* member(const J& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A text member: texts as they are, numbers and booleans written out, anything else absent.
template <class J>
std::optional<std::string> text_of(const J* value);
template <class J>
std::string text_or(const J* value, std::string_view fallback = "") {
  auto t = text_of(value);
  return t ? *t : std::string(fallback);
}
// A number member: a number, or a text holding a decimal number.
template <class J>
std::optional<double> number_of(const J* value);
template <class J>
std::optional<std::int64_t> integer_of(const J* value);
// A boolean member: booleans, and the texts "true"/"false".
template <class J>
std::optional<bool> bool_of(const J* value);

// Parses a whole decimal number ("12", "-3", "4.5"); nothing else.
std::optional<double> parse_number(std::string_view text);
std::optional<std::int64_t> parse_integer(std::string_view text);

// Writes a double the way JavaScript's String(n) does for the values the engine produces.
std::string number_text(double value);

}  // namespace zelvo::engine
