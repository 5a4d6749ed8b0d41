#include "dav/debug_log.h"

#include <unistd.h>

#include <mutex>

#include "core/log_dir.h"

namespace zelvo::dav {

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
  return core::log_dir() / "zelvo-all-caldav-debug.log";
}

std::string without_url_credentials(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t scheme = text.find("://", pos);
    if (scheme == std::string_view::npos) break;
    const size_t authority = scheme + 3;
    size_t end = authority;
    while (end < text.size() && text[end] != '/' && text[end] != '@' && text[end] != ' ' &&
           text[end] != '\n' && text[end] != '<' && text[end] != '"') {
      ++end;
    }
    out.append(text.substr(pos, authority - pos));
    pos = end < text.size() && text[end] == '@' ? end + 1 : authority;
  }
  out.append(text.substr(pos));
  return out;
}

void caldav_debug_log(std::string_view raw) {
  const std::string redacted = without_url_credentials(raw);
  std::string_view text = redacted;
  DebugLog& log = debug_log();
  std::lock_guard lock(log.mutex);
  if (!log.opened) {
    log.opened = true;
    auto fd = core::open_session_log("zelvo-all-caldav-debug.log");
    if (fd) log.fd = *fd;
  }
  if (log.fd < 0) return;
  while (!text.empty()) {
    const ssize_t written = ::write(log.fd, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace zelvo::dav
