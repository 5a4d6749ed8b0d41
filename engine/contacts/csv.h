// CSV text as address-book exports write it: one row per line, fields separated by the first
// line's separator (comma, semicolon or tab), quoted fields with doubled quotes inside, line breaks
// allowed inside quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo::engine::contacts {

std::vector<std::vector<std::string>> parse_csv(std::string_view text);

}  // namespace zelvo::engine::contacts
