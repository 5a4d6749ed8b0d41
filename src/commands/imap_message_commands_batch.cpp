#include "commands/imap_message_commands_batch.h"

#include <fmt/format.h>

#include <chrono>

#include "mail/imap/adapter.h"
#include "mail/imap/adapter_detail.h"
#include "mail/imap/pool.h"
#include "mail/imap/pool_connect.h"
#include "mail/message/mime_parts.h"
#include "platform/codec/base64.h"
#include "platform/imap/response.h"

namespace zelvo::commands {

namespace {

namespace imap = platform::imap;
namespace net = platform::net;
using nlohmann::json;

// The BODY[] bytes of the message `uid` of `mailbox`: connect and log in within the pool's
// connect limit, then SELECT and UID FETCH BODY.PEEK[] (which leaves the message unread) within
// the limit of every mail operation, then LOGOUT. "UID {} not found" when the server has no such
// message.
Result<std::string> fetch_whole(const mail::ImapConnParams& params, const std::string& mailbox,
                                const std::string& uid) {
  auto connected =
      mail::imap_connect_login(params, net::Clock::now() + mail::PoolOptions{}.connect_limit);
  if (!connected.ok()) {
    if (connected.error().kind == mail::ConnectLoginError::Kind::TimedOut) {
      return err("IMAP connect timed out");
    }
    return err(connected.error().text);
  }
  imap::Session& session = **connected;
  session.set_deadline(net::Clock::now() + mail::kImapAttemptLimit);
  auto fetched = mail::fetch_message(session, "get_attachments_batch", mailbox, uid, "BODY.PEEK[]");
  if (!fetched.ok()) return err(fetched.error().text());
  if (!fetched->response) return err(fmt::format("UID {} not found", uid));
  std::string bytes;
  if (const imap::Value* body = imap::fetch_item(*fetched->response, "BODY[]")) {
    // The response is this call's own: the message is moved out, not copied.
    bytes = std::move(const_cast<imap::Value*>(body)->text);
  }
  fetched->response.reset();
  // The message is here; whether the server takes the goodbye changes nothing.
  (void)session.run("LOGOUT");
  return bytes;
}

Result<json> get_attachments_batch(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string mailbox, c.args.text("mailbox"));
  ZELVO_ASSIGN_OR_RETURN(std::string uid, c.args.text("uid"));
  ZELVO_ASSIGN_OR_RETURN(std::vector<std::string> part_ids, c.args.texts("partIds"));
  json reply = json::object();
  reply["attachments"] = json::array();
  if (part_ids.empty()) return reply;

  // The settings are copied and the lock let go before any network work, so that an account
  // change never waits for a server.
  mail::ImapConnParams params;
  {
    auto accounts = c.state.accounts->read();
    const app::AccountEntry* entry = app::bridge_find_account(*accounts, account_id);
    if (entry == nullptr) return err("account not found");
    params = mail::ImapAdapter(entry->config).conn_params();
  }
  ZELVO_ASSIGN_OR_RETURN(std::string bytes, fetch_whole(params, mailbox, uid));
  // Each id is checked as imap_get_attachment checks its one: a part that the message does not
  // have is an error, never empty data the page would take for an empty part.
  std::vector<size_t> indexes;
  indexes.reserve(part_ids.size());
  for (const auto& part_id : part_ids) {
    auto index = mail::parse_part_index(part_id);
    if (!index) return err("invalid part_id");
    indexes.push_back(*index);
  }
  auto message = mail::MimeMessage::parse(std::move(bytes));
  if (!message) return err("failed to parse message");
  for (size_t i = 0; i < part_ids.size(); ++i) {
    auto content = message->structure().part_content(indexes[i]);
    if (!content) return err(fmt::format("part {} not found", indexes[i]));
    json element = json::object();
    element["data_base64"] = platform::codec::base64_encode(*content);
    element["part_id"] = part_ids[i];
    element["size"] = content->size();
    reply["attachments"].push_back(std::move(element));
  }
  return reply;
}

}  // namespace

void register_imap_get_attachments_batch(app::CommandTable& table) {
  table.add("imap_get_attachments_batch", app::Mode::kAsync, get_attachments_batch);
}

}  // namespace zelvo::commands
