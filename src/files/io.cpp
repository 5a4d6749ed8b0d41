/*
 * Wraps the POSIX file calls so that callers get an error number or a status and no exception for
 * a failed call. Reads and writes loop until everything is transferred, and errno is saved before
 * a further call can change it.
 */
#include "files/io.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/utf8.h"
#include "platform/http/charset_decode.h"

namespace zelvo::files {

std::string os_error_text(int error_number) {
  char buffer[256];
  // This is the GNU strerror_r, which returns the message and may leave the buffer unused, so the
  // returned pointer is what counts.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", message, error_number);
}

Status create_dir_all(const std::string& path, mode_t mode) {
  if (path.empty()) return {};
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  const auto slash = path.find_last_of('/');
  // Parents are made first; a slash at position 0 ends the recursion, as the root needs no
  // creating.
  if (slash != std::string::npos && slash > 0) {
    ZELVO_RETURN_IF_ERROR(create_dir_all(path.substr(0, slash), mode));
  }
  if (mkdir(path.c_str(), mode) != 0) {
    const int e = errno;
    // Someone else may have created the directory between the stat and the mkdir, which is fine;
    // an existing plain file under that name stays an error.
    if (!(e == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
      return err(os_error_text(e));
    }
  }
  return {};
}

int read_file_bytes(const std::string& path, std::string& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  out.clear();
  struct stat st {};
  // The size is a hint for the reservation: the loop reads to the end of the file even when it
  // grows or reports size 0.
  if (fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int e = errno;
      close(fd);
      return e;
    }
  }
  close(fd);
  return 0;
}

int write_file_bytes(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      close(fd);
      return e;
    }
    // write may take fewer bytes than offered, so the remainder goes into the next round.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // Some file systems report a failed write at close. After EINTR, Linux has already released the
  // descriptor, so closing again could hit another file's.
  if (close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

std::string path_text(std::string_view path) {
  return base::utf8_lossy(path);
}

}  // namespace zelvo::files
