/*
 * Classifies one character, answering ASCII directly and decoding the rest with GLib. The index
 * must be below the text's size. The length is set on every path and is at least 1, so a caller
 * stepping by it always advances.
 */
#include "base/white_space.h"

#include <glib.h>

namespace zelvo::base {

bool is_white_space_at(std::string_view text, size_t i, size_t& length) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) {
    length = 1;
    return (byte >= 0x09 && byte <= 0x0d) || byte == 0x20;
  }
  gunichar cp = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
  // GLib returns -1 for an invalid sequence and -2 for one cut short by the end.
  if (cp == static_cast<gunichar>(-1) || cp == static_cast<gunichar>(-2)) {
    length = 1;
    return false;
  }
  length = static_cast<size_t>(g_utf8_next_char(text.data() + i) - (text.data() + i));
  return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f ||
         cp == 0x205f || cp == 0x3000;
}

}  // namespace zelvo::base
