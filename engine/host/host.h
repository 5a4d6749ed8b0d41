// What the engine needs of the page: a line on the console's error stream, the current time, a
// cryptographically secure random source, and a way to raise an error in the caller. In the
// WebAssembly build these are imports that the binding module provides; natively (unit tests,
// fuzzer) they map to the process, with hooks that tests can replace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelvo::engine::host {

void console_error(std::string_view line);

// Milliseconds since 1970.
std::int64_t now_ms();

// Fills `out` from the secure random source; false when the source failed.
bool random_bytes(std::uint8_t* out, std::size_t size);

// Raises an error with this message in the caller and does not return. Callers hold no resources
// when they call it.
[[noreturn]] void raise_error(std::string_view message);

}  // namespace zelvo::engine::host
