/*
 * Serves the engine's host calls from the running process: standard error, the system clock, the
 * kernel's random source and abort. Each call first looks in one shared set of overrides and
 * prefers a hook found there. The testing functions fill that set, so a hook stays in force for
 * later calls until it is replaced or reset() clears them all.
 */
#include <sys/random.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/host/host.h"
#include "engine/host/host_testing.h"

namespace zelvo::engine::host {
namespace {

struct Overrides {
  std::optional<std::int64_t> now;
  std::function<void(std::string_view)> console;
  std::function<bool(std::uint8_t*, std::size_t)> random;
  std::function<void(std::string_view)> raise;
};

// Built on first use, so a hook can be set even while other static objects are still being
// initialised.
Overrides& overrides() {
  static Overrides o;
  return o;
}

}  // namespace

void console_error(std::string_view line) {
  if (overrides().console) {
    overrides().console(line);
    return;
  }
  // A string_view need not end in a zero byte, so the length is passed as the precision.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

std::int64_t now_ms() {
  if (overrides().now) return *overrides().now;
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool random_bytes(std::uint8_t* out, std::size_t size) {
  if (overrides().random) return overrides().random(out, size);
  std::size_t done = 0;
  // getrandom may deliver less than asked. If 300 bytes are wanted and 256 arrive, the next round
  // asks for 44 at offset 256. After a failure the buffer may be partly filled.
  while (done < size) {
    const ssize_t n = getrandom(out + done, size - done, 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void raise_error(std::string_view message) {
  // A handler that does return falls through to abort, which keeps the noreturn promise.
  if (overrides().raise) overrides().raise(message);
  std::fprintf(stderr, "zelvo engine error: %.*s\n", static_cast<int>(message.size()),
               message.data());
  std::abort();
}

namespace testing {

void set_now_ms(std::optional<std::int64_t> fixed) {
  overrides().now = fixed;
}
void set_console_sink(std::function<void(std::string_view)> sink) {
  overrides().console = std::move(sink);
}
void set_random_source(std::function<bool(std::uint8_t*, std::size_t)> source) {
  overrides().random = std::move(source);
}
void set_raise_handler(std::function<void(std::string_view)> handler) {
  overrides().raise = std::move(handler);
}
void reset() {
  overrides() = Overrides{};
}

}  // namespace testing
}  // namespace zelvo::engine::host
