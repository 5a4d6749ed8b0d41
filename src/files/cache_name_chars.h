// Which characters a user name keeps in the name of its cache file.
#pragma once

namespace zelvo::files {

// ASCII letters and digits, "-", "." and "@"; above ASCII, every character with the Unicode
// property Alphabetic or of the general category Nd, Nl or No. Every other character becomes "_".
bool is_kept_in_cache_name(char32_t c);

}  // namespace zelvo::files
