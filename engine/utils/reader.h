// The calling convention of the readers: a JSON text in, a JSON text out, and for input that does
// not decode the error answer {"_error", "_preview"} instead of the record.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine {

// Parses `input` and hands the JSON value to `produce`, which answers Result<Json>.
template <class F>
std::string read_json_input(std::string_view input, F&& produce) {
  auto parsed = parse_json(input);
  if (!parsed) return error_answer(parsed.error(), input);
  Result<Json> out = std::forward<F>(produce)(*parsed);
  if (!out) return error_answer(out.error(), input);
  return dump(*out);
}

// As above for a reader of answer elements (a list, or one element object).
template <class F>
std::string read_elements_input(std::string_view input, F&& produce) {
  return read_json_input(input, [&](const Json& value) -> Result<Json> {
    auto elements = decode_elements(value);
    if (!elements) return std::move(elements).take_error();
    return std::forward<F>(produce)(*elements);
  });
}

// As above for a reader of one element.
template <class F>
std::string read_element_input(std::string_view input, F&& produce) {
  return read_json_input(input, [&](const Json& value) -> Result<Json> {
    auto element = decode_element(value);
    if (!element) return std::move(element).take_error();
    return std::forward<F>(produce)(*element);
  });
}

}  // namespace zelvo::engine
