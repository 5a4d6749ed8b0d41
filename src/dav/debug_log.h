// The CalDAV debug log: what discovery, the calendar list, the event reader and writer and the
// contact synchronisation saw, for diagnosing a server. It lives beside the other logs in the
// private log folder (core/log_dir.h) as zelvo-all-caldav-debug.log (owner-only; the first write
// of a run starts it afresh and keeps the previous run's as .old) and never holds a password or a
// token.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zelvo::dav {

// Appends the text (callers end it with a line feed), with any user name and password written
// into a URL ("https://user:pass@host/") left out. Every failure is ignored.
void caldav_debug_log(std::string_view text);

// The text with the user information of every "scheme://user:pass@host" removed.
std::string without_url_credentials(std::string_view text);

// <log folder>/zelvo-all-caldav-debug.log.
std::filesystem::path caldav_debug_log_path();

}  // namespace zelvo::dav
