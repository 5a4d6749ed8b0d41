// UUIDs of new events and contacts, and the check that an account id is one before it names a file.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::base {

// A random UUID version 4 in its 36-character lower-case hyphenated form.
std::string new_uuid_v4();

// Whether the text is a UUID in the 8-4-4-4-12 hexadecimal form (either letter case).
bool is_uuid_text(std::string_view text);

}  // namespace zelvo::base
