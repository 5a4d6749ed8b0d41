// Entries of the desktop keyring (Secret Service on the session bus) under one service name.
// Every call blocks on the bus: run it on a pool thread, never on the main loop.
#pragma once

#include <optional>
#include <string>

#include "records/result.h"

namespace zelvo::platform::keyring {

inline constexpr const char* kService = "zelvo-desktop";

// Sets the entry's secret, creating the entry or replacing its value.
Status store(const std::string& user, const std::string& secret);
// The entry's secret, or none when no entry exists.
Result<std::optional<std::string>> load(const std::string& user);
// Deletes the entry; a missing entry is not an error.
Status remove(const std::string& user);

}  // namespace zelvo::platform::keyring
