// Reading a value out of XML that arrives as text (a part body): the text of the first element
// with a given name, entities decoded. A scanner, not a parser: enough for flat fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo::engine::utils {

std::optional<std::string> xml_element_text(std::string_view xml, std::string_view tag);

// Decodes the five XML entities and numeric character references.
std::string unescape_xml(std::string_view text);

}  // namespace zelvo::engine::utils
