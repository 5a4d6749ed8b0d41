// Native builds only: replaces what the host provides, so tests can fix the time, watch the console
// lines, feed the random source and catch raised errors.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::engine::host::testing {

void set_now_ms(std::optional<std::int64_t> fixed);
void set_console_sink(std::function<void(std::string_view)> sink);
void set_random_source(std::function<bool(std::uint8_t*, std::size_t)> source);
// The handler must not return (it throws or ends the process).
void set_raise_handler(std::function<void(std::string_view)> handler);
void reset();

}  // namespace zelvo::engine::host::testing
