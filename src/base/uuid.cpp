/*
 * Makes UUIDs from 16 random bytes and checks the shape of UUID texts.
 */
#include "base/uuid.h"

#include "base/hex.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace zelvo::base {

std::string new_uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // OpenSSL's generator cannot fail once seeded from the system; a program without one has no
    // safe way on.
    std::fputs("new_uuid_v4: the random generator failed\n", stderr);
    std::abort();
  }
  // The high half of byte 6 holds the version, 4, and the top two bits of byte 8 the variant,
  // binary 10. A byte C7 becomes 47 in the first place and 87 in the second.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  const std::string hex =
      hex_lower(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4),
                     hex.substr(16, 4), hex.substr(20));
}

// Only the shape is checked, 32 digits and 4 hyphens; a UUID of another version passes too.
bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (hex_value(c) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace zelvo::base
