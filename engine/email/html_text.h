// Plain text from HTML, long-line wrapping, and inline images taken out of HTML for sending.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/utils/json.h"

namespace zelvo::engine::email {

// Tags removed (with the content of style and script elements); <br> a line break, the end of a
// paragraph two, a list item "• " before and a line break after; &amp; &lt; &gt; &quot; &nbsp;
// decoded; the result trimmed.
std::string html_to_text(std::string_view html);

// Breaks lines longer than `max` bytes after their last space within the limit, or at the limit
// inside a longer word (never inside a UTF-8 sequence).
std::string wrap_long_lines(std::string_view text, std::size_t max);

// Every <img> whose source is a base64 data URL gets the source
// "cid:inline-image-<now>-<n>@quilmera" and is listed as {contentId, data, mimeType}.
Json extract_inline_images(std::string_view html, std::int64_t now);

// Every run of characters other than ASCII letters, digits, ".", "_" and "-" becomes one "_".
std::string sanitize_filename(std::string_view name);

}  // namespace zelvo::engine::email
