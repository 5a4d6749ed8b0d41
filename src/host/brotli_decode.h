// Decompression of one Brotli stream.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zelvo::host {

// The decompressed bytes, or nothing when the stream is corrupt or truncated.
std::optional<std::string> brotli_decode(const unsigned char* data, size_t size);

}  // namespace zelvo::host
