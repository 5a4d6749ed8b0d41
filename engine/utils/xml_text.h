// Escaping of texts put into XML, and the check that a name is an XML name.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::engine::utils {

// The five entities: & < > " '.
std::string escape_xml(std::string_view text);
void append_escaped(std::string& out, std::string_view text);

bool is_xml_name(std::string_view name);

// Appends <tag>escaped text</tag>.
void append_text_element(std::string& out, std::string_view tag, std::string_view text);

}  // namespace zelvo::engine::utils
