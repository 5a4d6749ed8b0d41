// Reply heads and bodies from any server: the media type parser and the charset decoder must
// accept every input and always give valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "platform/http/charset_decode.h"
#include "platform/http/media_type.h"
#include "platform/http/request_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is the Content-Type value, the rest the body.
  const auto newline = input.find('\n');
  const std::string_view content_type = input.substr(0, newline);
  const std::string_view body =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  zelvo::platform::http::media_type_parameter(content_type, "charset");
  const std::string text = zelvo::platform::http::decode_body_text(body, content_type);
  // Valid UTF-8 passes the lossy decoder unchanged.
  if (zelvo::base::utf8_lossy(text) != text) std::abort();
  zelvo::platform::http::normalize_url(input);
  return 0;
}
