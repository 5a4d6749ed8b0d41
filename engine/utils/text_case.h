// Letter case and white space exactly as the page's JavaScript sees them, so that searches and
// subjects lower-cased here agree with texts the page lower-cases itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo::engine::utils {

// String.prototype.toLowerCase: full Unicode mapping, with the final form of the Greek sigma.
std::string to_lower(std::string_view s);

// ASCII-only lower-casing, for protocol tokens (flag names, MIME types, keys).
std::string ascii_lower(std::string_view s);
std::string ascii_upper(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);
bool istarts_with_ascii(std::string_view s, std::string_view prefix);

// White space as String.prototype.trim removes it (WhiteSpace and LineTerminator).
bool is_js_space(char32_t c);
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// String.prototype.split with a one-character separator: every part, empty ones included (an
// empty text is one empty part).
std::vector<std::string_view> split(std::string_view s, char sep);

}  // namespace zelvo::engine::utils
