/*
 * Fills fixed JSON templates for the event channel and leaves only the escaping of strings to the
 * JSON library.
 */
#include "mail/idle/watcher_events.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace zelvo::mail {

// dump() throws on invalid UTF-8; the fallback is still a quoted value, so the surrounding
// template stays valid JSON.
std::string json_string_or_empty(std::string_view text) {
  try {
    return nlohmann::json(std::string(text)).dump();
  } catch (const nlohmann::json::exception&) {
    return "\"\"";
  }
}

std::string mail_event_text(std::string_view account_id, std::string_view mailbox, uint32_t before,
                            uint32_t after) {
  // The counts are unsigned, so they are subtracted only after growth: 10 to 12 gives new_mail
  // with 2, 12 to 10 gives mailbox_changed with 0.
  const bool grew = after > before;
  return fmt::format(R"({{"type":"{}","account_id":{},"mailbox":{},"count":{}}})",
                     grew ? "new_mail" : "mailbox_changed", json_string_or_empty(account_id),
                     json_string_or_empty(mailbox), grew ? after - before : 0);
}

std::string connection_state_text(std::string_view account_id, std::string_view mailbox,
                                  bool healthy, std::string_view reason) {
  return fmt::format(
      R"({{"type":"connection_state","account_id":{},"mailbox":{},"healthy":{},"reason":{}}})",
      json_string_or_empty(account_id), json_string_or_empty(mailbox), healthy ? "true" : "false",
      json_string_or_empty(reason));
}

}  // namespace zelvo::mail
