// The table of characters a cache file name keeps, checked code point by code point against
// ICU's Unicode data.
#include "files/cache_name_chars.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace zelvo::files {
namespace {

bool icu_kept(UChar32 c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '@';
  }
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

TEST(CacheNameChars, AgreesWithIcuOnEveryCodePoint) {
  int mismatches = 0;
  for (UChar32 c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
    if (files::is_kept_in_cache_name(static_cast<char32_t>(c)) != icu_kept(c)) {
      ADD_FAILURE() << "U+" << std::hex << c;
      ++mismatches;
    }
  }
}

}  // namespace
}  // namespace zelvo::files
