// The Dovecot peer's raw logs: what a client sent to a logged user, and waits for what the server
// said. Dovecot writes one ".in" (client to server) and one ".out" file per session, line by line
// as the session goes; each line starts with a time stamp.
#pragma once

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/peers.h"

namespace zelvo::test {

inline std::string read_rawlog_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every session's input so far, one file after the other.
inline std::string rawlog_client_wire(const std::string& rawlog_dir) {
  std::string all;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(rawlog_dir, error)) {
    if (entry.path().extension() != ".in") continue;
    all += read_rawlog_file(entry.path());
  }
  return all;
}

// Makes the raw log folder of `user` (a name with the peer's ANY_USER_PREFIX), so that the shared
// Dovecot peer logs that user's sessions from the next log-in on, and returns it.
inline std::string start_user_rawlog(const std::string& user) {
  // Dovecot knows users by their names in lower case.
  std::string name = user;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string dir = peer_value("dovecot", "USER_RAWLOG_DIR") + "/" + name;
  std::filesystem::create_directories(dir);
  // Dovecot's mail processes write it under their own user.
  ::chmod(dir.c_str(), 0777);
  return dir;
}

// How often the server has answered "+ idling" on the sessions that selected `mailbox`.
inline size_t rawlog_idling_count(const std::string& rawlog_dir, const std::string& mailbox) {
  size_t count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(rawlog_dir, error)) {
    if (entry.path().extension() != ".in") continue;
    std::istringstream in(read_rawlog_file(entry.path()));
    bool selected = false;
    for (std::string line; std::getline(in, line) && !selected;) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      selected =
          line.ends_with(" SELECT " + mailbox) || line.ends_with(" SELECT \"" + mailbox + "\"");
    }
    if (!selected) continue;
    std::filesystem::path out = entry.path();
    out.replace_extension(".out");
    std::istringstream replies(read_rawlog_file(out));
    for (std::string line; std::getline(replies, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      count += line.ends_with(" + idling") ? 1 : 0;
    }
  }
  return count;
}

// Waits until the server has answered "+ idling" on `mailbox` at least `times` times in all: a
// watcher is then in IDLE, so a change made now is one it reports. False after `limit`.
inline bool wait_for_idling(const std::string& rawlog_dir, const std::string& mailbox, size_t times,
                            std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (rawlog_idling_count(rawlog_dir, mailbox) < times) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace zelvo::test
