// Entries of the desktop keyring (Secret Service on the session bus) under one service name.
// Every call blocks on the bus: run it on a pool thread, never on the main loop.
//
// Error texts: "Couldn't access platform secure storage: {}" (no session bus, no Secret Service,
// a locked collection), "Platform secure storage failure: {}" (the service failed the operation),
// "Attribute username is invalid: {}" (a user name with a NUL character or invalid UTF-8),
// "Entry is matched by {} credentials: {}" (more than one item for the user) and, on load,
// "Data is not UTF-8 encoded".
#pragma once

#include <optional>
#include <string>

#include "base/expected.h"

namespace zelvo::platform::keyring {

inline constexpr const char* kService = "zelvo-desktop";

// Sets the entry's secret, creating the entry or replacing its value.
Status store(const std::string& user, const std::string& secret);
// The entry's secret, or none when no entry exists.
Result<std::optional<std::string>> load(const std::string& user);
// Deletes the entry; a missing entry is not an error.
Status remove(const std::string& user);

}  // namespace zelvo::platform::keyring
