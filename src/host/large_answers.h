#pragma once
// Answers too large to hand to a page as a script: each waits under a one-time address of the
// page's own origin until the page's bridge reads it once.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::host {

// Answers from this size on travel through the page scheme; smaller ones stay in the script.
inline constexpr size_t kLargeAnswerBytes = 256 * 1024;
// The path under the page origin where an answer waits: <origin>/__answer/<32 hex digits>.
inline constexpr std::string_view kAnswerPath = "/__answer/";

// A waiting answer: the bridge's {ok, value} text, or a text value as it is (`text`).
struct LargeAnswer {
  std::string body;
  bool text = false;
  bool operator==(const LargeAnswer&) const = default;
};

class LargeAnswers {
 public:
  using Clock = std::chrono::steady_clock;
  // An answer not read within this time is dropped: its page went away or reloaded.
  static constexpr std::chrono::seconds kUnreadLimit{120};

  // Keeps ANSWER and returns its address path (kAnswerPath and a fresh 128-bit token).
  std::string put(LargeAnswer answer, Clock::time_point now = Clock::now());
  // The answer under PATH, removed; nothing for an unknown, already read or expired path.
  std::optional<LargeAnswer> take(std::string_view path, Clock::time_point now = Clock::now());

 private:
  void drop_expired(Clock::time_point now);

  struct Entry {
    LargeAnswer answer;
    Clock::time_point kept;
  };
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> waiting_;
};

}  // namespace zelvo::host
