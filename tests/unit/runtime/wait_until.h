// Polls a condition that another thread will make true, failing the test instead of hanging when
// it never does.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace zelvo::test {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace zelvo::test
