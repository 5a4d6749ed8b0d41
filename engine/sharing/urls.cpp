/*
 * Builds the links to stored files and reads the account out of "~account" paths. A path is split
 * into its non-empty segments, which are percent-encoded one at a time and joined again with "/".
 * `public_url` chooses between a plain and a password form by the path's first folder, while the
 * viewer and upload links share the layout in `tool_url`.
 */
#include "engine/sharing/urls.h"

#include <vector>

namespace zelvo::engine::sharing {
namespace {

// The callers append a text that starts with "/", so slashes left on the base would double up.
// "base//" becomes "base".
std::string_view without_trailing_slash(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return base;
}

// The returned views point into `path`, so its text must outlive them. "/a//b/" gives "a" and "b".
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // After a trailing slash `start` equals the size; `substr` allows that and yields an empty view,
  // which is dropped.
  while (start <= path.size()) {
    const std::size_t end = path.find('/', start);
    std::string_view s =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!s.empty()) out.push_back(s);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// Joins the segments from `from` up to but not including `to`. Encoding them singly keeps the
// separators as plain "/", which the encoder would turn into "%2F".
std::string encode_segments(const std::vector<std::string_view>& parts, std::size_t from,
                            std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (!out.empty()) out += '/';
    out += encode_uri_component(parts[i]);
  }
  return out;
}

// With base "B", kind "view", user "u", path "/a/b" and password "p" the result is
// "B/sys/zelvogw.wzqk/view/~u/a/b/pwd/p/".
std::string tool_url(std::string_view kind, std::string_view base, std::string_view user,
                     std::string_view path, std::string_view password) {
  const auto parts = segments(path);
  std::string out(without_trailing_slash(base));
  out += "/sys/zelvogw.wzqk/";
  out += kind;
  out += "/~";
  out += user;
  out += '/';
  out += encode_segments(parts, 0, parts.size());
  out += "/pwd/";
  out += password;
  out += '/';
  return out;
}

}  // namespace

std::string encode_uri_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Bytes above 0x7F may be negative as `char`; unsigned, they give table indexes of 0 to 15
    // below. The byte 0xC3 becomes "%C3".
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_.!~*'()").find(ch) != std::string_view::npos;
    if (keep) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string public_url(std::string_view base, std::string_view user, std::string_view path,
                       std::string_view password) {
  std::string out(without_trailing_slash(base));
  out += "/~";
  out += user;
  std::string_view p = path;
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  const auto parts = segments(p);
  // The password form needs at least one segment below "private". "private/docs/a.txt" gives
  // "/protected/docs/pwd/", the password, then "/a.txt".
  if (p.rfind("private/", 0) == 0 && parts.size() >= 2) {
    out += "/protected/";
    // For a file directly in "private" there are no folders to insert, and the skip avoids an
    // empty segment.
    if (parts.size() > 2) {
      out += encode_segments(parts, 1, parts.size() - 1);
      out += '/';
    }
    out += "pwd/";
    out += password;
    out += '/';
    out += encode_uri_component(parts.back());
    return out;
  }
  out += '/';
  out += encode_segments(parts, 0, parts.size());
  return out;
}

std::string viewer_url(std::string_view base, std::string_view user, std::string_view path,
                       std::string_view password) {
  return tool_url("view", base, user, path, password);
}

std::string upload_url(std::string_view base, std::string_view user, std::string_view path,
                       std::string_view password) {
  return tool_url("upload", base, user, path, password);
}

bool is_shared_path(std::string_view path) {
  // Looks at the first character only, whereas `owner_of_path` takes the first "~" anywhere in the
  // path.
  return !path.empty() && path.front() == '~';
}

std::string owner_of_path(std::string_view path) {
  const std::size_t tilde = path.find('~');
  if (tilde == std::string_view::npos) return "";
  // Starts behind the "~", so slashes before it do not matter: "x/~ann/y" gives "ann".
  const std::size_t slash = path.find('/', tilde + 1);
  return std::string(path.substr(
      tilde + 1, slash == std::string_view::npos ? std::string_view::npos : slash - tilde - 1));
}

}  // namespace zelvo::engine::sharing
