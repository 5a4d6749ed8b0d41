/*
 * Fills 16 bytes from getrandom, asking again for whatever a short or interrupted call left out,
 * then encodes them as hex.
 */
#include "host/random_token.h"

#include <sys/random.h>

#include <string_view>

#include "base/hex.h"

namespace zelvo::host {

std::string random_token() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  return base::hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

}  // namespace zelvo::host
