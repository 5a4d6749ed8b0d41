// Bytes that do not compress and are the same in every run, for large attachments in tests and
// benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelvo::test {

inline std::string noise_bytes(size_t n) {
  std::string out(n, '\0');
  uint64_t x = 0x9e3779b97f4a7c15ULL;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x >> 56);
  }
  return out;
}

}  // namespace zelvo::test
