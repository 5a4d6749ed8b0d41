/*
 * Appends one message to a mailbox on a server whose address and login arrive with the call. The
 * text is decoded to the raw message, the pool for this host, port, user and password is looked
 * up, and the message goes out on a session checked out of it. A session whose append failed is
 * discarded first, and if it counts as broken, a second and last attempt runs on a new checkout.
 */
#include "commands/imap_message_commands_ephemeral.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <chrono>

#include "base/hex.h"
#include "commands/imap_message_commands_base64.h"
#include "mail/imap/adapter.h"
#include "mail/imap/log.h"
#include "mail/imap/pool_registry.h"
#include "mail/imap/texts.h"
#include "mail/message/internal_date.h"

namespace zelvo::commands {

namespace {

namespace imap = platform::imap;
namespace net = platform::net;
using nlohmann::json;

// The timeout texts below spell out 60 s as plain words, so they have to change together with this
// value.
constexpr std::chrono::seconds kAppendLimit{60};
constexpr uint32_t kEphemeralSessions = 5;

// EVP_Digest sets the length to the 32 bytes of SHA-256, which come out as 64 hex digits; the
// buffer has room for the largest digest.
std::string sha256_hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  return base::hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

Result<json> append_ephemeral(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string host, c.args.text("host"));
  ZELVO_ASSIGN_OR_RETURN(uint16_t port, c.args.u16("port"));
  ZELVO_ASSIGN_OR_RETURN(std::string username, c.args.text("username"));
  ZELVO_ASSIGN_OR_RETURN(std::string password, c.args.text("password"));
  ZELVO_ASSIGN_OR_RETURN(std::string mailbox, c.args.text("mailbox"));
  ZELVO_ASSIGN_OR_RETURN(std::string raw_base64, c.args.text("rawRfc822Base64"));
  std::vector<std::string> flags;
  // Flags that are missing or null mean none; another value has to read as a list of texts, or the
  // call fails.
  if (auto given = c.args.value("flags"); given.ok() && !given->is_null()) {
    ZELVO_ASSIGN_OR_RETURN(flags, c.args.texts("flags"));
  }

  ZELVO_ASSIGN_OR_RETURN(std::string message, decode_page_base64(raw_base64));
  mail::imap_log(fmt::format("[ephemeral_append] {}:{} {} mailbox={} bytes={} START", host, port,
                             username, mailbox, message.size()));

  mail::ImapConnParams params;
  params.max_sessions = kEphemeralSessions;
  params.host = host;
  params.username = username;
  params.password = password;
  params.port = port;
  auto pool = mail::pool_for_key(ephemeral_pool_key(host, port, username, password), params);

  std::string flag_group;
  if (!flags.empty()) {
    auto group = mail::flag_list_text(flags);
    if (!group.ok()) return err(fmt::format("IMAP APPEND: {}", group.error().text()));
    flag_group = std::move(*group);
  }
  const std::string date = mail::internal_date_from_header(message).value_or("");
  const std::string where = fmt::format("[ephemeral_append] {}:{} mailbox={}", host, port, mailbox);

  // Attempt 0 may end in a retry, attempt 1 cannot: two broken sessions in a row return the second
  // one's error. The timeout test comes first, so a timed-out append is not sent again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ZELVO_ASSIGN_OR_RETURN(mail::PoolGuard guard, pool->checkout());
    imap::Session& session = guard.session();
    session.set_deadline(net::Clock::now() + kAppendLimit);
    auto appended = session.append(mailbox, flag_group, date, message);
    if (appended.ok()) {
      // The deadline is a fixed point in time and would otherwise stay on the session after this
      // append.
      session.set_deadline(net::TimePoint::max());
      mail::imap_log(where + ": OK");
      return json(nullptr);
    }
    guard.discard();
    const imap::Error& error = appended.error();
    if (error.kind == imap::ErrorKind::Timeout) {
      mail::imap_log(where + ": APPEND timeout (60s)");
      return err("IMAP APPEND timeout (60s)");
    }
    if (attempt == 0 && mail::is_session_broken(error)) {
      mail::imap_log(
          fmt::format("{}: session-lost on attempt {}, retrying: {}", where, 1, error.text()));
      continue;
    }
    mail::imap_log(fmt::format("{}: APPEND FAIL: {}", where, error.text()));
    return err(fmt::format("IMAP APPEND: {}", error.text()));
  }
  return err("IMAP APPEND: no attempt left");
}

}  // namespace

std::string ephemeral_pool_key(const std::string& host, uint16_t port, const std::string& username,
                               const std::string& password) {
  return mail::direct_pool_key(host, port, username) + ":" + sha256_hex(password);
}

void register_imap_append_ephemeral(app::CommandTable& table) {
  table.add("imap_append_ephemeral", app::Mode::kAsync, append_ephemeral);
}

}  // namespace zelvo::commands
