/*
 * Adds up the resident memory of a process tree from /proc, and tells how a child process ended
 * without reaping it. For the sum, one pass over /proc maps parents to children, and a stack then
 * walks that map from the root; processes may vanish meanwhile, so unreadable entries add nothing.
 * For the end of a child, a process descriptor supplies the wake-up, while a separate non-blocking
 * waitid decides the answer.
 */
#include "process_tree.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace zelvo::bench {

namespace {

// The parent of `pid` from /proc/<pid>/stat (its fourth field, after the command in parentheses,
// which may itself hold spaces and parentheses).
std::optional<pid_t> parent_of(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last parenthesis closes the command: "42 (a) b) S 7" leaves " S 7", so state S and parent
  // 7. A process gone since the listing reads as empty and yields nothing.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  char state = 0;
  pid_t parent = 0;
  if (!(rest >> state >> parent)) return std::nullopt;
  return parent;
}

long rss_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    // stol skips the padding and stops at the unit, so "VmRSS:   5120 kB" gives 5120. Zombies and
    // kernel threads have no such line and count as 0.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace

long tree_rss_kb(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto parent = parent_of(name)) children.emplace(*parent, std::stoi(name));
  }
  long total = 0;
  std::vector<pid_t> pending = {root};
  while (!pending.empty()) {
    pid_t pid = pending.back();
    pending.pop_back();
    total += rss_kb(pid);
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) pending.push_back(it->second);
  }
  return total;
}

std::optional<Death> wait_death(pid_t pid, std::chrono::milliseconds limit) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(limit.count()));
    close(fd);
  } else {
    std::this_thread::sleep_for(limit);  // a kernel without process descriptors
  }
  siginfo_t info{};
  // With WNOHANG a child that still runs also makes waitid return 0, but si_pid then stays 0,
  // hence the second test.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != pid)
    return std::nullopt;
  Death death;
  if (info.si_code == CLD_EXITED) {
    death.crashed = info.si_status != 0;
    death.how = "exit status " + std::to_string(info.si_status);
  } else {
    death.crashed = true;
    death.how = "signal " + std::to_string(info.si_status) + " (" + strsignal(info.si_status) +
                ")" + (info.si_code == CLD_DUMPED ? ", core dumped" : "");
  }
  return death;
}

}  // namespace zelvo::bench
