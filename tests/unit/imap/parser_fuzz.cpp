// libFuzzer target: arbitrary server bytes through the framer and the parser, as the session
// reads them. Whatever arrives must end in a response or a parse error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/imap/framer.h"
#include "platform/imap/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelvo::platform::imap;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // The whole input as one response.
  auto whole = parse_response(input);
  if (whole.ok()) {
    (void)to_debug_string(*whole);
  }

  // The input as a stream of responses, framed the way the session frames them.
  ResponseFramer framer;
  size_t start = 0;
  while (start < input.size()) {
    auto framed = framer.scan(input.substr(start));
    if (!framed.ok() || !*framed) {
      break;
    }
    auto r = parse_response(input.substr(start, **framed));
    if (r.ok()) {
      (void)fetch_item(*r, "BODY[]");
      (void)code_number(*r, "UIDVALIDITY");
    }
    start += **framed;
    framer.reset();
  }
  return 0;
}
