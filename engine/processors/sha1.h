// SHA-1 and HMAC-SHA-1, for the time-based one-time codes of RFC 6238.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zelvo::engine::processors {

std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> data);
std::array<std::uint8_t, 20> hmac_sha1(std::span<const std::uint8_t> key,
                                       std::span<const std::uint8_t> message);

}  // namespace zelvo::engine::processors
