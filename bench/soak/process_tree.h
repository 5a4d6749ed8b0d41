// The program under the soak as the kernel sees it: its resident memory together with that of the
// processes it started (WebKit's web and network processes), and how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace zelvo::bench {

// Resident kilobytes of `root` and all its descendants, as /proc reports them now.
long tree_rss_kb(pid_t root);

struct Death {
  bool crashed = false;  // ended by a signal (an abort, a segfault), or exited with a failure
  std::string how;       // "signal 6 (Aborted), core dumped", "exit status 1"
};

// Waits up to `limit` for child `pid` to end, waking at once when it does; nothing while it still
// runs. The child stays waitable, so its owner still reaps it.
std::optional<Death> wait_death(pid_t pid, std::chrono::milliseconds limit);

}  // namespace zelvo::bench
