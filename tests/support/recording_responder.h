// A responder for tests: records the answer of one command call and lets the test wait for it.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "app/dispatcher.h"

namespace zelvo::test {

class RecordingResponder : public app::Responder {
 public:
  void resolve(nlohmann::json value) override {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
    answered_ = true;
    cv_.notify_all();
  }
  void reject(std::string message) override {
    std::lock_guard lock(mutex_);
    error_ = std::move(message);
    answered_ = true;
    cv_.notify_all();
  }
  // True once answered; waits up to `timeout`.
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [this] { return answered_; });
  }
  bool answered() {
    std::lock_guard lock(mutex_);
    return answered_;
  }
  std::optional<nlohmann::json> value() {
    std::lock_guard lock(mutex_);
    return value_;
  }
  std::optional<std::string> error() {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool answered_ = false;
  std::optional<nlohmann::json> value_;
  std::optional<std::string> error_;
};

}  // namespace zelvo::test
