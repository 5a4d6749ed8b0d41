// Contact details found in the signature of a message's text body: typed telephone numbers (the
// labels of several languages) and the first web address.
#pragma once

#include <string_view>

#include "engine/utils/json.h"

namespace zelvo::engine::email {

// {name, email, phones: [{type, value}], website}.
Json parse_signature(std::string_view body, std::string_view sender_name,
                     std::string_view sender_address);

}  // namespace zelvo::engine::email
