// Writing JSON text: compact (no white space), the standard escapes, everything beyond ASCII as
// UTF-8. Never throws: bytes that are not valid UTF-8 (a server's text, say) are written as
// U+FFFD.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zelvo::records {

// Keys in ascending byte order (a JSON value, as replies reach the page).
std::string dump_compact(const nlohmann::json& value);
// Keys in insertion order (the declared order of a stored record).
std::string dump_compact(const nlohmann::ordered_json& value);

}  // namespace zelvo::records
