// A set of background tasks with one owner that can end them: each task runs on the process-wide
// pool and is handed a stop token; stop_and_join asks every task to stop and waits until the last
// one has returned. An owner that must not leave work running behind it (the program at exit,
// before static destruction and OpenSSL's clean-up) stops its group first.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>

namespace zelvo::platform::runtime {

class TaskGroup {
 public:
  TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  // Asks what still runs to stop, without waiting: a task may hold the last reference to its
  // group. Owners that need the tasks ended call stop_and_join.
  ~TaskGroup();

  // Runs `task` on a worker of the process-wide pool with the group's stop token. Once the group
  // is stopping nothing starts: the task is dropped and false returned.
  bool spawn(std::function<void(std::stop_token)> task);

  // Asks every task to stop (their tokens report it), refuses new ones and waits until every
  // task spawned has returned. A task checks its token between its steps; one blocked on a server
  // is waited for. Called again, it only waits. Never from a task of the group.
  void stop_and_join();

  // Tasks spawned that have not returned yet.
  std::size_t running() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace zelvo::platform::runtime
