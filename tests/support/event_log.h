// The page's side of the IMAP event channel in a test: every message received, parsed, and waits
// for the one a test expects.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/broadcast.h"

namespace zelvo::test {

class EventLog {
 public:
  explicit EventLog(platform::runtime::BroadcastReceiver receiver)
      : receiver_(std::move(receiver)) {}

  // The first event from now on that `match` accepts, waiting up to `timeout`; every event read
  // meanwhile is kept in seen().
  std::optional<nlohmann::json> wait_for(const std::function<bool(const nlohmann::json&)>& match,
                                         std::chrono::milliseconds timeout) {
    auto deadline = platform::runtime::Deadline::after(timeout);
    for (;;) {
      auto r = receiver_.recv_until(deadline);
      if (r.kind != platform::runtime::RecvResult::Kind::message) return std::nullopt;
      texts_.push_back(r.message);
      auto event = nlohmann::json::parse(r.message, nullptr, false);
      seen_.push_back(event);
      if (match(event)) return event;
    }
  }

  // Reads what arrives within `period` and keeps it.
  void drain(std::chrono::milliseconds period) {
    wait_for([](const nlohmann::json&) { return false; }, period);
  }

  const std::vector<nlohmann::json>& seen() const { return seen_; }
  const std::vector<std::string>& texts() const { return texts_; }

  size_t count(const std::function<bool(const nlohmann::json&)>& match) const {
    size_t n = 0;
    for (const auto& e : seen_) n += match(e) ? 1 : 0;
    return n;
  }

 private:
  platform::runtime::BroadcastReceiver receiver_;
  std::vector<nlohmann::json> seen_;
  std::vector<std::string> texts_;
};

inline std::function<bool(const nlohmann::json&)> is_type(const std::string& type,
                                                          const std::string& account_id = "") {
  return [type, account_id](const nlohmann::json& e) {
    return e.is_object() && e.value("type", "") == type &&
           (account_id.empty() || e.value("account_id", "") == account_id);
  };
}

inline std::function<bool(const nlohmann::json&)> is_state(bool healthy, const std::string& reason,
                                                           const std::string& account_id = "") {
  return [healthy, reason, account_id](const nlohmann::json& e) {
    return is_type("connection_state", account_id)(e) && e.value("healthy", !healthy) == healthy &&
           (reason.empty() || e.value("reason", "") == reason);
  };
}

}  // namespace zelvo::test
