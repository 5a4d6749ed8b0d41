/*
 * Keeps the page's console output in a file that is opened, appended to and closed for each line.
 * The path is worked out anew per command from the host's data folder, and a file over the limit
 * is renamed before the next line is written. System failures become error texts holding both the
 * message and the errno value.
 */
#include "commands/console_log_commands.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/utf8.h"

namespace zelvo::commands {

namespace {

// For example, ENOENT on Linux gives "No such file or directory (os error 2)".
std::string os_error(int code) {
  return fmt::format("{} (os error {})", std::strerror(code), code);
}

}  // namespace

Result<std::filesystem::path> console_log_file_path(const std::filesystem::path& data_dir) {
  // An empty base would make the path below relative, putting the log under the current working
  // directory.
  if (data_dir.empty()) return err("unknown path");
  std::filesystem::path dir = data_dir / "imap-cache";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // ec is tested, not the return value, which is also false when the folder already exists.
  if (ec) return err(os_error(ec.value()));
  return dir / "console.log";
}

Status append_console_line(const std::filesystem::path& file, std::string_view line) {
  struct stat st;
  // A failed stat, as before the first line is written, simply skips the rotation. The comparison
  // is strict: at exactly 52428800 bytes the file is still appended to, and at 52428801 it is
  // moved.
  if (::stat(file.c_str(), &st) == 0 &&
      static_cast<std::uintmax_t>(st.st_size) > kConsoleLogLimit) {
    std::filesystem::path old = file;
    // Replaces ".log" by ".log.old", giving console.log.old. The rename overwrites an earlier file
    // of that name, so one old generation is kept.
    old.replace_extension("log.old");
    // A rotation that fails leaves the line to go to the large file.
    (void)::rename(file.c_str(), old.c_str());
  }
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return err(os_error(errno));
  std::string text(line);
  text += '\n';
  size_t off = 0;
  // write may take only part of the text, so the loop goes on from off; an interrupted call is
  // repeated.
  while (off < text.size()) {
    ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may change errno.
      int code = errno;
      ::close(fd);
      return err(os_error(code));
    }
    off += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return err(os_error(errno));
  return {};
}

// Both handlers hold host by reference, so it must outlive the table.
void register_console_log_commands(app::CommandTable& table, host::Host& host) {
  table.add("console_log_append", app::Mode::kSync,
            [&host](app::CommandContext& c) -> Result<nlohmann::json> {
              ZELVO_ASSIGN_OR_RETURN(std::string line, c.args.text("line"));
              ZELVO_ASSIGN_OR_RETURN(std::filesystem::path file,
                                     console_log_file_path(host.data_dir()));
              ZELVO_RETURN_IF_ERROR(append_console_line(file, line));
              return nlohmann::json();
            });
  table.add("console_log_path", app::Mode::kSync,
            [&host](app::CommandContext&) -> Result<nlohmann::json> {
              ZELVO_ASSIGN_OR_RETURN(std::filesystem::path file,
                                     console_log_file_path(host.data_dir()));
              // A path may hold bytes that are not UTF-8, which nlohmann::json refuses to
              // serialise by default.
              return nlohmann::json(base::utf8_lossy(file.string()));
            });
}

}  // namespace zelvo::commands
