// Base64 (standard alphabet, padded) and base32 (RFC 4648 alphabet A-Z 2-7).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::engine::utils {

std::string base64_encode(std::string_view bytes);

std::string base32_encode(const std::uint8_t* bytes, std::size_t size);
// Ignores white space, "=" padding and letter case; nothing for any other character.
std::optional<std::vector<std::uint8_t>> base32_decode(std::string_view text);

}  // namespace zelvo::engine::utils
