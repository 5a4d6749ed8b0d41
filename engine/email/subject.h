// Subjects as threads compare them.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::engine::email {

// Lower-cases the subject (as the page's toLowerCase does), removes every reply and forward prefix
// at its start ("re:", "fwd:", "aw:", ... with the colon right after the word) with the white
// space around it, and trims the rest.
std::string normalize_subject(std::string_view subject);

}  // namespace zelvo::engine::email
