// A counting semaphore whose waiters are served first come, first served. A permit is an RAII
// handle that gives its unit back when it goes away; it keeps the semaphore's state alive, so a
// permit may outlive the Semaphore object it came from.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/runtime/deadline.h"

namespace zelvo::platform::runtime {

class Semaphore {
  struct State;

 public:
  class Permit {
   public:
    Permit(Permit&& other) noexcept = default;
    Permit& operator=(Permit&& other) noexcept;
    ~Permit() { release(); }

    // Gives the unit back now instead of at destruction.
    void release();

   private:
    friend class Semaphore;
    explicit Permit(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  explicit Semaphore(std::size_t permits);

  // Waits as long as it takes.
  [[nodiscard]] Permit acquire();
  // A permit if one is free and nobody is queued for one, none otherwise.
  [[nodiscard]] std::optional<Permit> try_acquire();
  // A permit, or none once the deadline has passed.
  [[nodiscard]] std::optional<Permit> acquire_until(const Deadline& deadline);

  std::size_t available() const;
  std::size_t waiting() const;

 private:
  struct Waiter {
    bool granted = false;
    std::condition_variable cv;
  };
  struct State {
    mutable std::mutex mutex;
    std::size_t available;
    std::deque<Waiter*> queue;
    void release_one();
  };

  std::shared_ptr<State> state_;
};

}  // namespace zelvo::platform::runtime
