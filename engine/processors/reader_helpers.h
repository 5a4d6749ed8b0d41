// Small pieces shared by the answer readers.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine::processors {

// The first answer element (an empty one when the answer is empty).
const Element& first_of(const std::vector<Element>& answer);
// The first element with that tag, depth first through the answer.
const Element* find_in(const std::vector<Element>& answer, std::string_view tag);
// Every element with that tag, depth first through the answer (not below a hit).
std::vector<const Element*> all_in(const std::vector<Element>& answer, std::string_view tag);

// An element as a plain record: its attributes, each child without children as tag → text, and
// "value" for its own text.
Json record_of(const Element& element);

// The first of these attributes (or child texts) that is present.
std::optional<std::string> first_field(const Element& e,
                                       std::initializer_list<std::string_view> names);
// As a number (0 when absent or not a number).
std::int64_t number_field(const Element& e, std::initializer_list<std::string_view> names);
// "yes", "true", "1" and "on" in any case.
bool yes_value(std::string_view value);

}  // namespace zelvo::engine::processors
