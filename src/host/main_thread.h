// The GTK main thread: every window, web view and tray operation runs there. Other threads hand
// work to it through the default main context.
#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace zelvo::host {

// Marks the calling thread as the main thread; called once by the host before anything else.
void set_main_thread();
bool on_main_thread();

// Runs `fn` on the main thread later; callable from any thread.
void post_to_main(std::function<void()> fn);

// Runs `fn` on the main thread and waits for its result (directly when already there). Never call
// it from a thread the main thread itself waits for.
template <class F>
auto run_on_main(F fn) -> std::invoke_result_t<F> {
  using T = std::invoke_result_t<F>;
  if (on_main_thread()) return fn();
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(fn));
  std::future<T> result = task->get_future();
  post_to_main([task] { (*task)(); });
  return result.get();
}

}  // namespace zelvo::host
