// The message ids a reply names in its In-Reply-To and References headers, read from the page's
// text. Only well-formed ids travel, so that page text can neither add a header nor break one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo::mail {

// The ids of `text` in their order, each as "<left@right>": the text is split at white space and
// commas, a token's angle brackets are optional; a token that is not one id (empty, holding
// control characters, 8-bit bytes, angle brackets or "\"" inside, or no "@" between other
// characters) is left out.
std::vector<std::string> message_ids(std::string_view text);

}  // namespace zelvo::mail
