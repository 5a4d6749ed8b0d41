// A value behind a FairRwLock: read() gives shared const access, write() exclusive access, each
// for as long as the returned handle lives.
#pragma once

#include <utility>

#include "platform/runtime/fair_rw_lock.h"

namespace zelvo::platform::runtime {

template <class T>
class RwLocked {
 public:
  class Reader {
   public:
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }

   private:
    friend class RwLocked;
    Reader(FairRwLock::ReadGuard guard, const T* value) : guard_(std::move(guard)), value_(value) {}
    FairRwLock::ReadGuard guard_;
    const T* value_;
  };

  class Writer {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class RwLocked;
    Writer(FairRwLock::WriteGuard guard, T* value) : guard_(std::move(guard)), value_(value) {}
    FairRwLock::WriteGuard guard_;
    T* value_;
  };

  RwLocked() = default;
  explicit RwLocked(T value) : value_(std::move(value)) {}

  [[nodiscard]] Reader read() { return Reader(lock_.read(), &value_); }
  [[nodiscard]] Writer write() { return Writer(lock_.write(), &value_); }
  std::size_t waiting() const { return lock_.waiting(); }

 private:
  FairRwLock lock_;
  T value_;
};

}  // namespace zelvo::platform::runtime
