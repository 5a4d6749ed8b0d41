// What a session pool connects and logs in with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelvo::mail {

struct ImapConnParams {
  std::optional<uint32_t> max_sessions;  // the pool's session limit; none means 3
  std::string host;
  std::string username;
  std::string password;
  uint16_t port = 0;

  bool operator==(const ImapConnParams&) const = default;
};

}  // namespace zelvo::mail
