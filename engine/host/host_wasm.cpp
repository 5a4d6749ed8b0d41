/*
 * Forwards each host call to an import of the binding module. Texts cross as a pointer and a byte
 * length without a terminator, so the import must read exactly that many bytes.
 */
#include "engine/host/host.h"

// Provided by the binding module (engine/wasm/host_imports.js).
extern "C" {
void zelvo_host_console_error(const char* text, std::size_t length);
double zelvo_host_now_ms();
int zelvo_host_random_fill(std::uint8_t* out, std::size_t length);
void zelvo_host_raise(const char* text, std::size_t length);
}

namespace zelvo::engine::host {

void console_error(std::string_view line) {
  zelvo_host_console_error(line.data(), line.size());
}

std::int64_t now_ms() {
  // A double holds whole milliseconds exactly up to 2^53; the cast drops any fraction.
  return static_cast<std::int64_t>(zelvo_host_now_ms());
}

bool random_bytes(std::uint8_t* out, std::size_t size) {
  // Only 1 counts as success; any other value reports failure.
  return zelvo_host_random_fill(out, size) == 1;
}

void raise_error(std::string_view message) {
  zelvo_host_raise(message.data(), message.size());
  // The import must not return: running past this point is undefined behaviour.
  __builtin_unreachable();
}

}  // namespace zelvo::engine::host
