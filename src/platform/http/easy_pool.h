// Idle libcurl handles kept for reuse. A handle keeps its last connection open, so a request taken
// from the pool for the same origin (scheme, host, port) goes out on that connection. libcurl
// cannot share one connection cache between threads, so connections are pooled by handle.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zelvo::platform::http {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

class EasyPool {
 public:
  using Clock = std::chrono::steady_clock;

  // At most `max_idle_per_origin` handles wait per origin; one idle longer than `idle_timeout`
  // is closed instead of being reused.
  EasyPool(size_t max_idle_per_origin, Clock::duration idle_timeout);

  // An idle handle whose last request went to `origin`, else the most recently returned one,
  // else a new handle (null only when libcurl is out of memory).
  EasyHandle take(const std::string& origin);

  // Returns a handle whose last request went to `origin`; a handle whose connection must not be
  // reused is passed with an empty origin and closed.
  void give_back(EasyHandle easy, const std::string& origin);

  size_t idle_count() const;

 private:
  struct Idle {
    EasyHandle easy;
    std::string origin;
    Clock::time_point since;
  };
  // Moves the handles idle since before `now - idle_timeout_` to `out`; with mutex_ held.
  void take_expired(Clock::time_point now, std::vector<Idle>& out);

  const size_t max_idle_per_origin_;
  const Clock::duration idle_timeout_;
  mutable std::mutex mutex_;
  std::vector<Idle> idle_;  // oldest first
};

}  // namespace zelvo::platform::http
