// Address lists as the page and the server write them: "Name" <a@x>, b@y.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo::engine::email {

// Splits at commas outside double quotes; parts are trimmed, empty ones dropped.
std::vector<std::string> split_addresses(std::string_view text);

// The address inside "<" ">", else the whole trimmed text.
std::string address_of(std::string_view entry);
// The display name before "<" with surrounding quotes removed ("" when there is none).
std::string display_name_of(std::string_view entry);
// The addresses of every entry of a list.
std::vector<std::string> addresses_of_list(std::string_view text);

struct NamedAddress {
  std::string name;
  std::string email;
};
// Entries that hold a usable address (one character at least on both sides of an "@").
std::vector<NamedAddress> parse_addresses(std::string_view text);
// Every non-empty entry as {realName, email}.
std::vector<NamedAddress> parse_recipients(std::string_view text);

}  // namespace zelvo::engine::email
