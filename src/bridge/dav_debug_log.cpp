/*
 * Writes debug text to one file, opened at the first call and then kept open. The mutex guards the
 * descriptor and is held for the whole write, so texts of different threads do not mix.
 */
#include "bridge/dav_debug_log.h"

#include <unistd.h>

#include <mutex>

#include "main/app_log.h"
#include "main/temp_dir.h"

namespace zelvo::bridge {

namespace {

struct DebugLog {
  std::mutex mutex;
  int fd = -1;
  bool opened = false;
};

DebugLog& debug_log() {
  static DebugLog* log = new DebugLog();  // never destroyed: tasks may log while the process ends
  return *log;
}

}  // namespace

std::filesystem::path caldav_debug_log_path() {
  return app::temp_dir() / "zelvo-all-caldav-debug.log";
}

void caldav_debug_log(std::string_view text) {
  DebugLog& log = debug_log();
  std::lock_guard lock(log.mutex);
  if (!log.opened) {
    // Set before opening, so a failed open is not tried again and later texts are dropped.
    log.opened = true;
    auto fd = app::open_log_file(caldav_debug_log_path());
    if (fd) log.fd = *fd;
  }
  if (log.fd < 0) return;
  while (!text.empty()) {
    // A write may take only part of the text; the loop sends the rest.
    const ssize_t written = ::write(log.fd, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace zelvo::bridge
