// The protocol client's element object: {_tagName, attribute keys, _text, _children}. Readers
// decode it into Element first, so that every shape error is found in one place and reported as
// the reader's error answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/utils/json.h"

namespace zelvo::engine {

struct Element {
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::optional<std::string> text;
  std::vector<Element> children;

  const std::string* attr(std::string_view name) const;
  std::string attr_or(std::string_view name, std::string_view fallback = "") const;
  // Attribute lookup ignoring ASCII letter case of the name.
  const std::string* attr_icase(std::string_view name) const;
  void set_attr(std::string_view name, std::string value);

  const Element* child(std::string_view tag) const;
  Element* child(std::string_view tag);
  std::vector<const Element*> children_named(std::string_view tag) const;
  // The text of the first child with that tag ("" when there is none).
  std::string child_text(std::string_view tag) const;
  std::string text_or_empty() const { return text ? *text : std::string(); }

  // A value the server sends either as a child element's text or as an attribute, in that order.
  std::optional<std::string> field(std::string_view name) const;
  std::string field_or(std::string_view name, std::string_view fallback = "") const;

  // Depth first: this element, then its children in order.
  const Element* find(std::string_view tag) const;
  const Element* find_icase(std::string_view tag) const;
};

// Decodes one element object. Attribute values may be texts, numbers or booleans (written out);
// null values are skipped; anything else is a decoding error naming the place.
Result<Element> decode_element(const Json& value);
// A list of element objects; a single element object counts as a list of one.
Result<std::vector<Element>> decode_elements(const Json& value);

// Back to the element object form.
Json encode_element(const Element& element);

// XML text: the name, every attribute not beginning with "_" with its value escaped, then the
// children or the escaped text; an element with neither is self-closing. Names that are not XML
// names are refused, so that no page or server text can add markup.
Result<std::string> serialize_xml(const Element& element);

}  // namespace zelvo::engine
