// Reading the multistatus answers of CalDAV and CardDAV servers without an XML parser: elements
// are cut out of the text by their local name (any namespace prefix, any ASCII case) and looked at
// as text. Pure functions; a malformed document gives what was found before the malformation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::dav {

// The contents of every top-level element with that local name, in document order, unchanged
// (not trimmed, not decoded). An empty element ("<x/>") gives an empty text; an element without
// its closing tag ends the search. Elements of the same name nested in a match are part of it.
std::vector<std::string> find_all_tags(std::string_view text, std::string_view name);

// The text with every top-level element of that local name removed, tags included.
std::string without_elements(std::string_view text, std::string_view name);

// The first entry of find_all_tags.
std::optional<std::string> find_tag(std::string_view text, std::string_view name);

// The content of the prop of the first propstat of a response whose status holds "200 OK"
// (ASCII case ignored); nothing when there is no such propstat or it has no prop.
std::optional<std::string> ok_propstat_prop(std::string_view response);

// Element content as plain text: CDATA sections unwrapped, then &lt; &gt; &quot; &apos; and
// &amp; decoded (in this order). Other references stay as written.
std::string xml_text(std::string_view text);

// The URL reference in an href element: entities decoded, white space trimmed.
std::string href_text(std::string_view element);

// Plain text made safe inside an XML element or attribute.
std::string xml_escape(std::string_view text);

}  // namespace zelvo::dav
