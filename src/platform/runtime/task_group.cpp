#include "platform/runtime/task_group.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/runtime/task_pool.h"

namespace zelvo::platform::runtime {

// Held by the group and by each of its tasks, so that a task ends cleanly whenever the group goes.
struct TaskGroup::Shared {
  std::mutex mutex;
  std::condition_variable idle;
  std::stop_source stop;
  std::size_t running = 0;
};

TaskGroup::TaskGroup() : shared_(std::make_shared<Shared>()) {}

TaskGroup::~TaskGroup() {
  std::lock_guard lock(shared_->mutex);
  shared_->stop.request_stop();
}

bool TaskGroup::spawn(std::function<void(std::stop_token)> task) {
  std::stop_token token;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stop.stop_requested()) return false;
    ++shared_->running;
    token = shared_->stop.get_token();
  }
  TaskPool::global().spawn(
      [shared = shared_, task = std::move(task), token = std::move(token)]() mutable {
        // The task and its captures are released before the count drops, also when it throws: once
        // stop_and_join returns, nothing of the group's tasks is left.
        struct Finish {
          Shared& shared;
          std::function<void(std::stop_token)>& task;
          ~Finish() {
            task = nullptr;
            std::lock_guard lock(shared.mutex);
            if (--shared.running == 0) shared.idle.notify_all();
          }
        } finish{*shared, task};
        task(std::move(token));
      });
  return true;
}

void TaskGroup::stop_and_join() {
  std::unique_lock lock(shared_->mutex);
  shared_->stop.request_stop();
  shared_->idle.wait(lock, [&] { return shared_->running == 0; });
}

std::size_t TaskGroup::running() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

}  // namespace zelvo::platform::runtime
