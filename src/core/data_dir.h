// Where the program keeps its data: <XDG data>/zelvo/imap-cache; and the user's home folder.
#pragma once

#include <string>

namespace zelvo::core {

// XDG_DATA_HOME when set to an absolute path, else <home>/.local/share (HOME, else the password
// database's entry), else "." — joined with "zelvo/imap-cache". Creates nothing.
std::string imap_cache_dir();

// The XDG data directory itself (the first part of imap_cache_dir).
std::string xdg_data_dir();

// HOME when set and not empty, else the password database's entry for this user; empty when
// neither names one.
std::string home_dir();

}  // namespace zelvo::core
