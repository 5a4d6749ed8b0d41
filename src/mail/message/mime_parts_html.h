// The conversions between the two body kinds of a message, for a body list entry of the other
// kind: HTML read as plain text, plain text shown as HTML.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::mail {

// The text of an HTML document: tags dropped, the contents of script, style, head and title left
// out, line breaks at <br> and at the ends of block elements, character references decoded, runs
// of white space inside a line collapsed, and no more than one empty line in a row.
std::string html_to_text(std::string_view html);

// Plain text (UTF-8) as an HTML document: the markup characters escaped, each line break a <br>.
std::string text_to_html(std::string_view text);

}  // namespace zelvo::mail
