/*
 * Keeps large answers in a mutex-guarded map from one-time path to answer; put and take both purge
 * stale entries first, so an unread answer goes away on the next call, not at a set moment.
 */
#include "host/large_answers.h"

#include "host/random_token.h"

namespace zelvo::host {

std::string LargeAnswers::put(LargeAnswer answer, Clock::time_point now) {
  std::string path = std::string(kAnswerPath) + random_token();
  std::lock_guard lock(mutex_);
  drop_expired(now);
  waiting_.insert_or_assign(path, Entry{std::move(answer), now});
  return path;
}

std::optional<LargeAnswer> LargeAnswers::take(std::string_view path, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  drop_expired(now);
  auto it = waiting_.find(path);
  if (it == waiting_.end()) return std::nullopt;
  // Moved out before the erase, which destroys the entry that `it` points to.
  LargeAnswer answer = std::move(it->second.answer);
  waiting_.erase(it);
  return answer;
}

void LargeAnswers::drop_expired(Clock::time_point now) {
  std::erase_if(waiting_,
                [now](const auto& item) { return now - item.second.kept > kUnreadLimit; });
}

}  // namespace zelvo::host
