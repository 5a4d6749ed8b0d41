/*
 * Appends time-stamped lines to a log file, opening and checking the file anew for each line and
 * giving up silently when a step fails.
 */
#include "mail/imap/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>

#include "core/log_dir.h"

namespace zelvo::mail {

namespace {

std::string time_of_day() {
  auto now = std::chrono::system_clock::now();
  // Rounded down, so the remainder below stays within 0 to 999 and fits three digits.
  auto whole = std::chrono::floor<std::chrono::seconds>(now);
  std::time_t seconds = std::chrono::system_clock::to_time_t(whole);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now - whole).count();
  return fmt::format("{:02}:{:02}:{:02}.{:03}", local.tm_hour, local.tm_min, local.tm_sec, millis);
}

}  // namespace

std::filesystem::path imap_log_path() {
  return core::log_dir() / "zelvo-all-imap.log";
}

void imap_log(std::string_view message) {
  std::string line = fmt::format("[{}] {}\n", time_of_day(), message);
  auto dir = core::ensure_log_dir();
  if (!dir.ok()) {
    return;
  }
  // O_NONBLOCK keeps a FIFO planted at the path from blocking the open.
  int fd = ::open((*dir / "zelvo-all-imap.log").c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  // A symbolic link ends here through O_NOFOLLOW, a FIFO without a reader through O_NONBLOCK.
  if (fd < 0) {
    return;
  }
  // Checked on the open descriptor, so the answer is about the file written to even if the path
  // changes meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      st.st_nlink == 1) {
    ssize_t n;
    do {
      n = ::write(fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
  }
  ::close(fd);
}

}  // namespace zelvo::mail
