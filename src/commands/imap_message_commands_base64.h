// How base64 text sent by the page is read: standard padded, standard unpadded, URL-safe padded
// and URL-safe unpadded, tried in this order; nothing is trimmed.
#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::commands {

// The bytes of the first form that decodes; else "invalid base64: {}" with the description of the
// URL-safe unpadded form's failure.
Result<std::string> decode_page_base64(std::string_view text);

}  // namespace zelvo::commands
