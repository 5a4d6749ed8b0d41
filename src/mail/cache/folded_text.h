// Text folded for comparing without regard to case, as the cached search compares: kept beside
// each searched column at caching time, so that a search reads folded text instead of folding
// every row again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo::mail {

// The text folded: ASCII text and invalid UTF-8 stay as they are (LIKE itself ignores the case of
// ASCII letters); other text is normalised (NFC) and case-folded by Unicode, so that "CAFÉ" and
// "café", or "Straße" and "STRASSE", meet. None when folding changes nothing, which is what the
// cache keeps then: a search reads the original text in its place.
std::optional<std::string> folded_text(std::string_view text);

// folded_text, or the text itself when folding changes nothing.
std::string folded_or_same(std::string_view text);

}  // namespace zelvo::mail
