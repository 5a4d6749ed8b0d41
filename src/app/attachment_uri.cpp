/*
 * Turns an attachment URL into account, mailbox, uid, part and file name. libcurl's URL parser
 * isolates the path, which is split at "/" before each segment is percent-decoded, so an encoded
 * slash stays inside its segment. The segments are then assigned by position, counted from the end
 * because the mailbox may span several. A separate table maps the file name's extension to a
 * content type.
 */
#include "app/attachment_uri.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/percent.h"
#include "base/utf8.h"

namespace zelvo::app {

namespace {

struct UrlHandleFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Strings handed out by curl_url_get belong to the caller and must be released with curl_free.
struct CurlTextFree {
  void operator()(char* text) const { curl_free(text); }
};

// Whether the URL has a valid scheme followed by text that does not begin with "/": such a URL
// has an opaque path ("attachment:imap/..."), which names no segments.
bool has_opaque_path(std::string_view uri) {
  auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (uri.empty() || !is_alpha(uri[0])) return false;
  size_t i = 1;
  while (i < uri.size() && (is_alpha(uri[i]) || (uri[i] >= '0' && uri[i] <= '9') || uri[i] == '+' ||
                            uri[i] == '-' || uri[i] == '.')) {
    ++i;
  }
  return i < uri.size() && uri[i] == ':' && (i + 1 == uri.size() || uri[i + 1] != '/');
}

// The URL's path as written (still percent-encoded), with "." and ".." segments resolved.
Result<std::string> url_path(std::string_view uri) {
  if (has_opaque_path(uri)) return err("no path");
  std::unique_ptr<CURLU, UrlHandleFree> url(curl_url());
  if (!url) return err("bad url: out of memory");
  // libcurl needs a NUL-terminated string, which a string_view does not promise.
  const std::string text(uri);
  // Without this flag libcurl refuses schemes it has no protocol for, such as "attachment".
  CURLUcode set = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (set != CURLUE_OK) return err(fmt::format("bad url: {}", curl_url_strerror(set)));
  char* raw = nullptr;
  // Flags of 0 leave the path encoded. Decoding here would turn "%2F" into a separator before the
  // split.
  CURLUcode get = curl_url_get(url.get(), CURLUPART_PATH, &raw, 0);
  std::unique_ptr<char, CurlTextFree> path(raw);
  if (get != CURLUE_OK) return err(fmt::format("bad url: {}", curl_url_strerror(get)));
  return std::string(path.get());
}

// Covers `from` up to but not including `to`.
std::string join(const std::vector<std::string>& segments, size_t from, size_t to) {
  std::string joined;
  for (size_t i = from; i < to; ++i) {
    if (i > from) joined += '/';
    joined += segments[i];
  }
  return joined;
}

}  // namespace

std::optional<std::string> attachment_uri_next_segment(PathSegments& segments) {
  while (!segments.rest.empty()) {
    size_t slash = segments.rest.find('/');
    std::string_view segment = segments.rest.substr(0, slash);
    // Drops the segment and its slash; `segment` stays valid because it views the underlying text.
    // "/imap//a%2Fb" yields "imap", then "a/b", with the empty pieces skipped.
    segments.rest.remove_prefix(slash == std::string_view::npos ? segments.rest.size() : slash + 1);
    if (segment.empty()) continue;
    std::string decoded = base::percent_decode(segment);
    if (!base::is_utf8(decoded)) return std::string(segment);
    return decoded;
  }
  return std::nullopt;
}

bool attachment_uri_has_filename(std::string_view last_segment) {
  return last_segment.find('.') != std::string_view::npos;
}

Result<AttachmentTarget> parse_attachment_uri(std::string_view uri) {
  ZELVO_ASSIGN_OR_RETURN(std::string path, url_path(uri));
  std::vector<std::string> segments;
  // The cursor views `path`, which therefore has to outlive the loop.
  PathSegments cursor{path};
  while (auto segment = attachment_uri_next_segment(cursor))
    segments.push_back(std::move(*segment));
  if (segments.empty()) return err("empty path");
  if (segments[0] != "imap") return err(fmt::format("unknown scheme prefix: {}", segments[0]));
  const size_t n = segments.size();
  // The least is "imap", account, one mailbox segment, uid and part id.
  if (n < 5) return err(fmt::format("imap url too short: {} segs", n));

  // With exactly five segments the last has to be the part id, so "1.2" stays an id despite its
  // dot.
  const bool named = n != 5 && attachment_uri_has_filename(segments[n - 1]);
  const size_t part = named ? n - 2 : n - 1;
  AttachmentTarget target;
  target.account_id = segments[1];
  // For imap/acc/INBOX/Work/42/2/a.pdf, n is 7 and `part` is 5: the mailbox is segments 2 and 3,
  // "INBOX/Work", the uid "42" and the part id "2". The check for five segments guarantees at
  // least one mailbox segment.
  target.mailbox = join(segments, 2, part - 1);
  target.uid = segments[part - 1];
  target.part_id = segments[part];
  if (named) target.file_name = segments[n - 1];
  return target;
}

std::string_view attachment_content_type(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"pdf", "application/pdf"},
      {"txt", "text/plain"},
      {"htm", "text/html"},
      {"html", "text/html"},
  }};
  // The last dot counts and case does not: "scan.v2.PDF" is a PDF.
  size_t dot = file_name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string extension = base::ascii_lower(file_name.substr(dot + 1));
    for (const auto& [ext, type] : kTypes) {
      if (ext == extension) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace zelvo::app
