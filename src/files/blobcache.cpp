/*
 * Turns a caller's key into a file name and stores, reads, tests and deletes the blob under that
 * name. Every public call goes through blob_path first, so a bad key fails before the file system
 * is touched. Staging then makes sure of the folder, decodes, evicts and writes, in that order, so
 * that neither a bad key nor bad base64 costs an older blob its place. No index is kept in memory:
 * sizes and ages are read from the folder on each staging, and the files' modification times
 * decide what goes first.
 */
#include "files/blobcache.h"

#include <dirent.h>
#include <fmt/format.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "files/blob_dir.h"
#include "files/io.h"
#include "files/temp_dir.h"
#include "platform/codec/base64.h"

namespace zelvo::files {
namespace {

// Counted in bytes of the key. A key byte yields at most one byte of the file name, so the name
// stays within 200 bytes too, below the 255 that common Linux file systems allow.
constexpr size_t kMaxKeyBytes = 200;

// Characters with the Unicode property White_Space.
bool is_white_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Works by whole characters, since white space such as U+00A0 takes several bytes in UTF-8 and a
// bytewise filter could tear other characters apart.
std::string strip_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // A byte that does not start a valid character is kept, so the decoder gets to judge it
      // instead of it vanishing here.
      out.push_back(*p++);
      continue;
    }
    const char* next = g_utf8_next_char(p);
    if (!is_white_space(c)) out.append(p, next);
    p = next;
  }
  return out;
}

// The first `count` characters of UTF-8 text (all of it when shorter).
std::string_view first_chars(std::string_view text, size_t count) {
  // Steps over continuation bytes (binary 10xxxxxx) after each lead byte, so the cut falls between
  // characters of valid text. With count 1, the bytes C3 A9 41 give C3 A9.
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

struct BlobFile {
  std::string path;
  timespec mtime;
  uint64_t size;
};

// The regular files of the folder in listing order, judged without following links. A folder
// that cannot be listed gives nothing; entries whose details cannot be read are skipped.
std::vector<BlobFile> list_blob_files(const std::string& dir) {
  std::vector<BlobFile> files;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return files;
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + std::string(name);
    struct stat st {};
    // lstat looks at a link itself, so a symbolic link is neither counted nor evicted.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back(BlobFile{std::move(path), st.st_mtim, static_cast<uint64_t>(st.st_size)});
  }
  closedir(d);
  return files;
}

// Removes the oldest files until `total` plus `incoming` fits the cap; a file that cannot be
// removed is skipped.
void evict_oldest(const std::string& dir, uint64_t total, uint64_t incoming, uint64_t cap) {
  std::vector<BlobFile> files = list_blob_files(dir);
  // Whole seconds are compared first and nanoseconds break the tie; files with equal times keep
  // their listing order.
  std::stable_sort(files.begin(), files.end(), [](const BlobFile& a, const BlobFile& b) {
    return a.mtime.tv_sec != b.mtime.tv_sec ? a.mtime.tv_sec < b.mtime.tv_sec
                                            : a.mtime.tv_nsec < b.mtime.tv_nsec;
  });
  for (const auto& file : files) {
    // With total 150, incoming 80 and cap 200, removing a file of 20 leaves 210, still too much;
    // removing one of 10 more gives exactly 200 and the loop stops. When incoming alone exceeds
    // the cap, the loop runs through the whole list.
    if (total + incoming <= cap) break;
    // The size comes from a listing newer than the total, so the subtraction is clamped to keep
    // the unsigned total from wrapping below zero.
    if (unlink(file.path.c_str()) == 0) total -= std::min(total, file.size);
  }
}

}  // namespace

Result<std::string> blob_path(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyBytes) return err("invalid blob key");
  std::string name;
  const char* p = key.data();
  const char* end = p + key.size();
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      // Slashes and dots are replaced as well, so the name cannot leave the folder: "../a" becomes
      // "___a".
      name.push_back(std::isalnum(c) || c == '-' ? static_cast<char>(c) : '_');
      ++p;
      continue;
    }
    // One "_" for the whole character, however many bytes it takes.
    const gunichar u = g_utf8_get_char_validated(p, end - p);
    // An invalid or cut-off sequence advances by one byte, which keeps the loop moving and within
    // the key.
    p = (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2)) ? p + 1
                                                                           : g_utf8_next_char(p);
    name.push_back('_');
  }
  return blob_dir() + "/" + name;
}

Status blob_stage(std::string_view key, std::string_view data_base64, uint64_t cap) {
  // The key is checked first, so that a call that cannot store anything evicts nothing.
  ZELVO_ASSIGN_OR_RETURN(const std::string path, blob_path(key));
  ZELVO_ASSIGN_OR_RETURN(const std::string dir, ensure_private_temp_dir(kBlobFolderName));

  const std::string stripped = strip_white_space(data_base64);
  auto bytes = platform::codec::base64_decode_any(stripped);
  if (!bytes.ok()) {
    // The excerpt is cut by characters, not bytes, so that the message does not end in half a
    // character.
    return err(fmt::format("blob_stage decode: {} (len={}, first 60 chars={})", bytes.error(),
                           stripped.size(), first_chars(stripped, 60)));
  }
  const uint64_t incoming = bytes->size();

  uint64_t total = 0;
  for (const auto& file : list_blob_files(dir)) total += file.size;
  if (total + incoming > cap) evict_oldest(dir, total, incoming, cap);

  const std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (const int e = write_file_bytes(path, data); e != 0) return err(os_error_text(e));
  return {};
}

Result<std::string> blob_read(std::string_view key) {
  ZELVO_ASSIGN_OR_RETURN(const std::string path, blob_path(key));
  // The folder is checked before the file is opened, so nothing is read from a folder that fails
  // the check; the message has the same prefix as a failed read.
  if (auto mine = check_private_temp_dir(kBlobFolderName); !mine.ok()) {
    return err(fmt::format("blob_read {}: {}", key, mine.error()));
  }
  std::string bytes;
  if (const int e = read_file_bytes(path, bytes); e != 0) {
    return err(fmt::format("blob_read {}: {}", key, os_error_text(e)));
  }
  return platform::codec::base64_encode(bytes);
}

Result<bool> blob_exists(std::string_view key) {
  ZELVO_ASSIGN_OR_RETURN(const std::string path, blob_path(key));
  // A folder that fails the check answers false, not an error; the error result is left to invalid
  // keys.
  if (!check_private_temp_dir(kBlobFolderName).ok()) return false;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status blob_delete(std::string_view key) {
  ZELVO_ASSIGN_OR_RETURN(const std::string path, blob_path(key));
  struct stat st {};
  // Tested before the folder check, so that deleting a blob when the folder was never created
  // succeeds.
  if (stat(path.c_str(), &st) != 0) return {};
  ZELVO_RETURN_IF_ERROR(check_private_temp_dir(kBlobFolderName));
  if (unlink(path.c_str()) != 0) return err(os_error_text(errno));
  return {};
}

}  // namespace zelvo::files
