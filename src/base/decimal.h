// Decimal numbers as UIDs, part ids and listing positions arrive from the page.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace zelvo::base {

// An optional "+", then one or more ASCII digits of a value that fits 64 bits, and nothing else.
inline std::optional<uint64_t> parse_decimal_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    auto d = static_cast<uint64_t>(ch - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace zelvo::base
