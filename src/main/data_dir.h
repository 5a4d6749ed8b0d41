// Where the program keeps its data: <XDG data>/zelvo/imap-cache.
#pragma once

#include <string>

namespace zelvo::app {

// XDG_DATA_HOME when set to an absolute path, else <home>/.local/share (HOME, else the password
// database's entry), else "." — joined with "zelvo/imap-cache". Creates nothing.
std::string imap_cache_dir();

// The XDG data directory itself (the first part of imap_cache_dir).
std::string xdg_data_dir();

}  // namespace zelvo::app
