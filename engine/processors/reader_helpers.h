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

// The elements of a server answer.
using Answer = std::vector<Element>;

// Reads the answer in `input` with `read`, a reader that cannot fail.
std::string read_answer(std::string_view input, Json (*read)(const Answer&));
// The first answer element of `input` as a plain record.
std::string first_record(std::string_view input);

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
// Whether the first of these fields that is present says yes; `absent` when none is.
bool yes_field(const Element& e, std::initializer_list<std::string_view> names,
               bool absent = false);

// A child's value: its text when it has no children, else it as a record.
Json value_of(const Element& e);
// The attribute `attr` of each element, else its text; empty names are left out.
Json names_of(const std::vector<const Element*>& elements, std::string_view attr);
// Every element at the top of the answer.
std::vector<const Element*> every_of(const Answer& answer);
// The text of the element's `base64` child, else its own text.
std::string content_of(const Element& e);
// An access-list entry: the name, its rights and the rights in words.
Json acl_entry(const std::string& name, const std::string& rights);

}  // namespace zelvo::engine::processors
