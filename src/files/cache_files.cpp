/*
 * Gives the page a path for a user's cache file and later takes that path back to read, replace or
 * delete the file. The page sees the path as lossy UTF-8 text, while the real directory may hold
 * other bytes, so resolve compares against the text form and rebuilds the real path from the
 * directory and the bare name. The three file operations go through resolve before they touch the
 * disk.
 */
#include "files/cache_files.h"

#include <fmt/format.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>

#include "core/data_dir.h"
#include "files/cache_name_chars.h"
#include "files/io.h"

namespace zelvo::files {
namespace {

// Decodes one character of UTF-8 at the front of `s`; an invalid byte is taken alone and
// reported as U+FFFD.
char32_t take_char(std::string_view& s) {
  const auto* p = reinterpret_cast<const gchar*>(s.data());
  const gunichar c = g_utf8_get_char_validated(p, static_cast<gssize>(s.size()));
  // The validating decoder returns -1 for an invalid sequence and -2 for an incomplete one; both
  // cost one byte here, so callers that loop always advance.
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    s.remove_prefix(1);
    return 0xFFFD;
  }
  const size_t length = static_cast<size_t>(g_utf8_next_char(p) - p);
  s.remove_prefix(length);
  return c;
}

// The real path of the cache file the page names, or why it is refused.
Result<std::string> resolve(std::string_view file_path) {
  const std::string dir = cache_dir();
  // Splitting at the last slash means the name holds none, and the rest must equal the directory
  // text exactly. A path like <cache>/../x is refused because its directory part ends in "/..".
  const auto slash = file_path.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? file_path : file_path.substr(slash + 1);
  const bool in_dir =
      slash != std::string_view::npos && file_path.substr(0, slash) == path_text(dir);
  if (!in_dir || name.empty() || name == "." || name == ".." ||
      name.find('\0') != std::string_view::npos) {
    return err(fmt::format("refused: {} is not a file in the cache directory {}", file_path,
                           path_text(dir)));
  }
  return dir + "/" + std::string(name);
}

}  // namespace

std::string cache_dir() {
  return core::xdg_data_dir() + "/zelvo/Cache";
}

std::string sanitize_cache_user_name(std::string_view user_name) {
  std::string out;
  out.reserve(user_name.size());
  while (!user_name.empty()) {
    const std::string_view rest = user_name;
    const char32_t c = take_char(user_name);
    // U+FFFD is excluded by name because take_char also returns it for a broken byte, which must
    // not reach the file name.
    if (is_kept_in_cache_name(c) && c != 0xFFFD) {
      // Copies the original bytes of the character just taken: the length of the rest before minus
      // the length after.
      out.append(rest.substr(0, rest.size() - user_name.size()));
    } else {
      out.push_back('_');
    }
  }
  return out;
}

Result<std::string> cache_file_path(std::string_view user_name) {
  const std::string dir = cache_dir();
  ZELVO_RETURN_IF_ERROR(create_dir_all(dir));
  return path_text(dir) + "/" + fmt::format("{}_cache.json", sanitize_cache_user_name(user_name));
}

Result<std::string> read_cache_file(std::string_view file_path) {
  ZELVO_ASSIGN_OR_RETURN(const std::string path, resolve(file_path));
  std::string content;
  if (const int e = read_file_bytes(path, content); e != 0) {
    // A cache not written yet reads as empty text, so a first run needs no special case in the
    // caller.
    if (e == ENOENT) return std::string();
    return err(os_error_text(e));
  }
  if (!g_utf8_validate_len(content.data(), content.size(), nullptr)) {
    return err("stream did not contain valid UTF-8");
  }
  return content;
}

Status write_cache_file(std::string_view file_path, std::string_view content) {
  ZELVO_ASSIGN_OR_RETURN(const std::string path, resolve(file_path));
  // The directory may have been removed since cache_file_path created it, and opening the file for
  // writing would then fail.
  ZELVO_RETURN_IF_ERROR(create_dir_all(path.substr(0, path.rfind('/'))));
  if (const int e = write_file_bytes(path, content); e != 0) return err(os_error_text(e));
  return {};
}

Status delete_cache_file(std::string_view file_path) {
  ZELVO_ASSIGN_OR_RETURN(const std::string path, resolve(file_path));
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return err(os_error_text(errno));
  return {};
}

}  // namespace zelvo::files
