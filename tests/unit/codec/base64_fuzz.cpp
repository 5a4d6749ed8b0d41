// Fuzzes the base64 decoder: it must never crash, and every text a form accepts is exactly that
// form's encoding of the bytes it decodes to (the forms are canonical).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/codec/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelvo::platform::codec;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (auto form : {Base64Form::standard, Base64Form::standard_no_pad, Base64Form::url_safe,
                    Base64Form::url_safe_no_pad}) {
    auto bytes = base64_decode(text, form);
    if (bytes.ok() && base64_encode(*bytes, form) != text) __builtin_trap();
  }
  auto any = base64_decode_any(text);
  if (any.ok()) {
    auto again = base64_decode_any(base64_encode(*any));
    if (!again.ok() || *again != *any) __builtin_trap();
  }
  return 0;
}
