// Reading an attachment URL: attachment://{any host}/imap/{account id}/{mailbox segments}/{uid}/
// {part id}[/{file name}], each segment percent-encoded or not, and the content type that the
// file name's extension gives the answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace zelvo::app {

struct AttachmentTarget {
  std::string account_id;
  std::string mailbox;  // the mailbox segments joined with "/"
  std::string uid;
  std::string part_id;
  std::string file_name;  // empty when the URL names none
};

// The "/"-separated segments of a URL path, read one after the other.
struct PathSegments {
  std::string_view rest;
};

// The next non-empty segment, percent-decoded; the segment as written when its decoded bytes are
// not UTF-8; nothing once the path is used up.
std::optional<std::string> attachment_uri_next_segment(PathSegments& segments);

// Whether the last segment looks like a file name (holds a ".").
bool attachment_uri_has_filename(std::string_view last_segment);

// The part a URL names, with dot segments resolved: "bad url: {}", "no path", "empty path",
// "unknown scheme prefix: {}", "imap url too short: {} segs".
Result<AttachmentTarget> parse_attachment_uri(std::string_view uri);

// "image/jpeg", "application/pdf", ... by the file name's extension; "application/octet-stream"
// for any other or none.
std::string_view attachment_content_type(std::string_view file_name);

}  // namespace zelvo::app
