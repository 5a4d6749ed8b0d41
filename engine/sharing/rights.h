// Access-right letters of the mail access-control list and the sharing presets.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::engine::sharing {

// Keeps the letters l r s w i p a c d, in their order; drops any other character.
std::string parse_rights(std::string_view rights);
// "Read", "Write", "Delete", "Create", "Admin" for r w d c a, joined by ", "; "No access".
std::string format_rights(std::string_view rights);
bool has_right(std::string_view rights, std::string_view right);
bool can_read(std::string_view rights);
bool can_write(std::string_view rights);
bool can_delete(std::string_view rights);
bool is_admin(std::string_view rights);
// "readOnly" "lrs", "readWrite" "lrswid", "editor" "lrswicd", "full" "acdilrswp", else "".
std::string rights_from_preset(std::string_view preset);
// The inverse for exactly those texts ("" is "none"); "custom" for any other.
std::string preset_from_rights(std::string_view rights);

}  // namespace zelvo::engine::sharing
