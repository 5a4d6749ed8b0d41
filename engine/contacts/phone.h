// Telephone numbers as the contacts view stores them.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::engine::contacts {

// Spaces, parentheses and "-" removed; a leading "00" becomes "+", a leading single "0" "+49";
// any other number stays as it is.
std::string normalize_phone(std::string_view phone);

}  // namespace zelvo::engine::contacts
