// An elastic pool of worker threads for tasks that may block (on a server, on a lock, on a file).
// A spawned task runs on an idle worker when there is one, otherwise on a new thread, up to a cap;
// only beyond the cap does it queue. Workers left idle for a while end, so a quiet program keeps
// few threads. Nothing slow may run on the GTK main thread: it goes here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace zelvo::platform::runtime {

struct TaskPoolOptions {
  std::size_t max_threads = 512;
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(10);
};

class TaskPool {
 public:
  explicit TaskPool(TaskPoolOptions options = {});
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  // Runs every task already spawned, then ends the workers.
  ~TaskPool();

  // The process-wide pool. It is never destroyed, so leaving the program does not wait for tasks
  // blocked on a server.
  static TaskPool& global();

  // Runs `task` on a worker. A task that throws is reported on standard error.
  void spawn(std::function<void()> task);

  // Runs `fn` on a worker; the future carries its result or the exception it threw.
  template <class F>
  auto submit(F fn) -> std::future<std::invoke_result_t<F>> {
    auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(fn));
    auto result = task->get_future();
    spawn([task] { (*task)(); });
    return result;
  }

  // True on a worker thread of this pool.
  bool is_worker_thread() const;

  std::size_t thread_count() const;
  std::size_t idle_count() const;

 private:
  using Threads = std::list<std::thread>;

  void start_worker();
  void work(Threads::iterator self);
  void reap(std::unique_lock<std::mutex>& lock);

  const TaskPoolOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable work_cv_;
  std::condition_variable done_cv_;
  std::deque<std::function<void()>> queue_;
  Threads live_;
  Threads retired_;  // ended workers not joined yet
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// Spawns on the process-wide pool.
inline void spawn(std::function<void()> task) {
  TaskPool::global().spawn(std::move(task));
}

// Runs blocking work where blocking is allowed and waits for its result. On a worker of the
// process-wide pool the work runs in place: the caller already is such a thread, and handing the
// work to another worker of a pool at its cap would wait forever. From any other thread it goes
// to the pool; the GTK main thread must not call this, since it waits.
template <class F>
auto run_blocking(F fn) -> std::invoke_result_t<F> {
  auto& pool = TaskPool::global();
  if (pool.is_worker_thread()) return fn();
  return pool.submit(std::move(fn)).get();
}

}  // namespace zelvo::platform::runtime
