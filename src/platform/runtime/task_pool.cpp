#include "platform/runtime/task_pool.h"

#include <cstdio>
#include <exception>
#include <system_error>

namespace zelvo::platform::runtime {

namespace {

thread_local const TaskPool* current_pool = nullptr;

void run_task(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "task failed: unknown exception\n");
  }
}

}  // namespace

TaskPool::TaskPool(TaskPoolOptions options) : options_(options) {}

TaskPool::~TaskPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  work_cv_.notify_all();
  done_cv_.wait(lock, [&] { return live_.empty(); });
  Threads ended = std::move(retired_);
  lock.unlock();
  for (auto& thread : ended) thread.join();
}

TaskPool& TaskPool::global() {
  static TaskPool* const pool = new TaskPool();
  return *pool;
}

void TaskPool::spawn(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(task));
  if (queue_.size() > idle_ && live_.size() < options_.max_threads) {
    start_worker();
  } else {
    work_cv_.notify_one();
  }
  reap(lock);
}

// Called with the lock held. The new worker cannot run before the lock is released, so it always
// finds its own entry in live_. When the system refuses another thread the task stays queued for
// the workers there are, and the next spawn tries again.
void TaskPool::start_worker() {
  auto self = live_.emplace(live_.end());
  try {
    *self = std::thread(&TaskPool::work, this, self);
  } catch (const std::system_error& e) {
    live_.erase(self);
    std::fprintf(stderr, "task pool: cannot start a thread: %s\n", e.what());
    work_cv_.notify_one();
  }
}

// Joins the workers that have ended; they have nothing left to do but return.
void TaskPool::reap(std::unique_lock<std::mutex>& lock) {
  if (retired_.empty()) return;
  Threads ended = std::move(retired_);
  retired_.clear();
  lock.unlock();
  for (auto& thread : ended) thread.join();
}

bool TaskPool::is_worker_thread() const {
  return current_pool == this;
}

std::size_t TaskPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return live_.size();
}

std::size_t TaskPool::idle_count() const {
  std::lock_guard lock(mutex_);
  return idle_;
}

void TaskPool::work(Threads::iterator self) {
  current_pool = this;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run_task(task);
      task = nullptr;  // the task's captures are released outside the lock
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    const bool woken = work_cv_.wait_for(lock, options_.idle_timeout,
                                         [&] { return !queue_.empty() || stopping_; });
    --idle_;
    if (!woken) break;
  }
  retired_.splice(retired_.end(), live_, self);
  done_cv_.notify_all();
}

}  // namespace zelvo::platform::runtime
