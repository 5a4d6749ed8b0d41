/*
 * Turns the flags and the message's Date header into the arguments of one APPEND and runs it under
 * the adapter's retry frame.
 */
#include "mail/imap/adapter_append.h"

#include "mail/imap/adapter.h"
#include "mail/imap/texts.h"
#include "mail/message/internal_date.h"

namespace zelvo::mail {

namespace imap = platform::imap;

Status append_message(const ImapAdapter& adapter, const std::string& mailbox,
                      const std::string& message, const std::vector<std::string>& flags) {
  // Stays empty without flags. The list is built before a session is taken, so a refused flag
  // fails without any network use.
  std::string flag_part;
  if (!flags.empty()) {
    auto list = flag_list_text(flags);
    if (!list.ok()) {
      return err(list.error().text());
    }
    flag_part = std::move(*list);
  }
  const std::string date_part = internal_date_from_header(message).value_or("");
  return adapter.run_with_retry([&](imap::Session& session) -> imap::ImapResult<void> {
    auto appended = session.append(mailbox, flag_part, date_part, message);
    if (!appended.ok()) {
      return std::move(appended).take_error();
    }
    return {};
  });
}

}  // namespace zelvo::mail
