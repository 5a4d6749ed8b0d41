// Fuzz target: any bytes as a message through the shared part walk (part contents, bodies,
// attachment list), and as HTML, plain text and a modified UTF-7 mailbox name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mail/imap/mailbox_names.h"
#include "mail/message/mime_parts.h"
#include "mail/message/mime_parts_html.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelvo::mail;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)decode_mailbox_name(bytes);
  (void)decode_mailbox_name(bytes, BadSegment::KeepRaw);
  (void)html_to_text(bytes);
  (void)text_to_html(bytes);
  if (auto message = MimeMessage::parse(std::string(bytes))) {
    const MimeStructure& parts = message->structure();
    for (size_t i = 0; i <= parts.part_count(); ++i) {
      (void)parts.part_content(i);
    }
    (void)parts.longest_text_body();
    (void)parts.longest_html_body();
    (void)parts.attachments();
  }
  return 0;
}
