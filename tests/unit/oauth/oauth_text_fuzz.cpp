// Fuzzes what a sign-in flow reads from the network: the browser's request to the loopback
// listener and token endpoint replies quoted in error texts. Everything must come out as valid
// UTF-8, and a shortened reply must stay within its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "oauth/callback_request.h"
#include "oauth/reply_text.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelvo::oauth;
  using zelvo::base::is_utf8;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  CallbackRequest request = parse_callback_request(input);
  require(is_utf8(request.path));
  for (const auto* value : {&request.code, &request.state, &request.error}) {
    require(!value->has_value() || is_utf8(**value));
  }

  require(is_utf8(redacted_reply_body(input)));
  std::string shortened = shortened_reply_body(input);
  require(is_utf8(shortened));
  require(shortened.size() <= 200 + 3);
  return 0;
}
