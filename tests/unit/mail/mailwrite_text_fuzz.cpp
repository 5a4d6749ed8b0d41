// Page text into the messages the write path builds: the internal date read from a message's
// header, and the submitted message and the draft built from a request whose fields are pieces
// of the input. Whatever the text, nothing crashes, every line of a built message ends with CRLF,
// and no field adds a header line of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mail/message/draft_message.h"
#include "mail/message/internal_date.h"
#include "mail/smtp/message.h"

namespace {

std::vector<std::string> pieces(std::string_view input, size_t count) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i + 1 < count; ++i) {
    size_t end = input.find('\x01', start);
    if (end == std::string_view::npos) break;
    out.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  out.emplace_back(input.substr(std::min(start, input.size())));
  out.resize(count);
  return out;
}

// The header lines of the whole message and of every part must be the ones the builders write.
void check_lines(const std::string& text) {
  for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1)) {
    if (i == 0 || text[i - 1] != '\r') std::abort();
  }
  for (std::string_view injected : {"\r\nX-Injected:", "\r\nBcc: fuzz"}) {
    if (text.find(injected) != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)zelvo::mail::internal_date_from_header(input);

  auto f = pieces(input, 8);
  zelvo::records::SendRequest r;
  r.from = {f[0], "sender@example.com"};
  r.to = {{f[1], "to@example.com"}};
  r.subject = f[2];
  r.text_body = "text";
  r.html_body = "html";
  r.attachments = {{f[3], f[4], "aGk="}};
  r.save_to_sent = false;
  if (auto sent = zelvo::mail::build_smtp_message(r); sent.ok()) check_lines(sent->text);

  r.to = {{f[5], f[6]}};
  r.cc = {{"", f[7]}};
  auto draft = zelvo::mail::build_draft_message(r, 1, "Tue, 5 Mar 2024 08:07:03 +0000");
  if (draft.ok()) check_lines(*draft);
  return 0;
}
