// The parameters of a media type header value ("text/xml; charset=windows-1251").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo::platform::http {

// The value of the parameter `name` (compared without letter case) when `value` parses as a
// media type (type "/" subtype, then "; name=value" with token or quoted-string values);
// nothing when it does not parse or lacks the parameter.
std::optional<std::string> media_type_parameter(std::string_view value, std::string_view name);

}  // namespace zelvo::platform::http
