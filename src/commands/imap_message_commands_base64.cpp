/*
 * Decodes base64 text from the page with the platform codec and marks a failure as invalid base64,
 * keeping the codec's reason.
 */
#include "commands/imap_message_commands_base64.h"

#include <fmt/format.h>

#include "platform/codec/base64.h"

namespace zelvo::commands {

Result<std::string> decode_page_base64(std::string_view text) {
  auto bytes = platform::codec::base64_decode_any_text(text);
  if (!bytes.ok()) return err(fmt::format("invalid base64: {}", bytes.error()));
  return std::move(*bytes);
}

}  // namespace zelvo::commands
