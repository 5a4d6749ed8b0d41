// What a client sent to the Dovecot peer's raw-logged user: Dovecot writes one ".in" file per
// session, complete once the session has ended.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zelvo::test {

// Every session's input so far, one file after the other.
inline std::string rawlog_client_wire(const std::string& rawlog_dir) {
  std::string all;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(rawlog_dir, error)) {
    if (entry.path().extension() != ".in") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

}  // namespace zelvo::test
