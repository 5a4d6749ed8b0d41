/*
 * Builds each log line and appends it to one descriptor that, once opened, stays open for the rest
 * of the run. The first app_log call goes through open_session_log, which sets the previous file
 * aside and comes back to open_log_file here for the new one. The descriptor and the record of
 * that one attempt are shared by all threads and are touched only under the mutex beside them.
 */
#include "core/app_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "core/log_dir.h"

namespace zelvo::core {

namespace {

constexpr const char* kLogFileName = "zelvo-all-ostrane.log";

std::string os_error_text(int code) {
  return fmt::format("{} (os error {})", std::strerror(code), code);
}

// The caller's errno arrives as a value, so close cannot overwrite it before the text is made.
Unexpected<Error> failure(int fd, int code) {
  ::close(fd);
  return err(os_error_text(code));
}

// write may take only part of the data, so the loop drops what was taken and goes on with the
// rest; an interrupted call is repeated, and another error gives up the remainder.
void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The open log file of this process, behind the lock that keeps its lines whole.
struct LogFile {
  std::mutex mutex;
  int fd = -1;
  // Kept apart from fd, which stays -1 after a failed open: without it every later line would try
  // again and repeat the message.
  bool tried = false;
};

LogFile& log_file() {
  static LogFile file;
  return file;
}

}  // namespace

std::filesystem::path app_log_path() {
  return log_dir() / kLogFileName;
}

std::string format_log_line(std::chrono::system_clock::time_point when, std::string_view category,
                            std::string_view message) {
  // floor rounds down even before 1970, so the milliseconds stay within 0 to 999: -0.25 s becomes
  // second -1 and 750 ms.
  const auto whole_second = std::chrono::floor<std::chrono::seconds>(when);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(whole_second);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when - whole_second).count();
  return fmt::format("[{:02}:{:02}:{:02}.{:03}] [{}] {}\n", local.tm_hour, local.tm_min,
                     local.tm_sec, millis, category, message);
}

// There is no O_TRUNC here: the file is emptied only after the checks, so a refused one keeps its
// content.
Result<int> open_log_file(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; it is cleared below.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return err(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failure(fd, errno);
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
    ::close(fd);
    return err(fmt::format("{} is not a private file of this user", path.string()));
  }
  // The mode given to open counts only for a file it creates; an existing one is tightened here.
  if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0) return failure(fd, errno);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return failure(fd, errno);
  return fd;
}

void app_log(std::string_view category, std::string_view message) {
  const std::string line = format_log_line(std::chrono::system_clock::now(), category, message);
  LogFile& file = log_file();
  std::lock_guard lock(file.mutex);
  if (!file.tried) {
    file.tried = true;
    auto opened = open_session_log(kLogFileName);
    if (opened) {
      file.fd = *opened;
    } else {
      std::fprintf(stderr, "Failed to open log file: %s\n", opened.error().c_str());
    }
  }
  if (file.fd >= 0) write_all(file.fd, line);
}

}  // namespace zelvo::core
