#include "commands/imap_message_commands_batch.h"

#include <chrono>

#include "mail/imap/adapter.h"
#include "mail/imap/pool_connect.h"
#include "mail/message/mime_parts.h"
#include "platform/codec/base64.h"
#include "platform/imap/response.h"

namespace zelvo::commands {

namespace {

namespace imap = platform::imap;
namespace net = platform::net;
using nlohmann::json;

// A bound on the exchange, so that a silent server cannot hold the account map's lock for ever.
constexpr std::chrono::seconds kExchangeLimit{60};

// The whole message: login, select, UID FETCH RFC822, logout. Empty when the server sent none.
Result<std::string> fetch_whole(const records::AccountConfig& config, const std::string& mailbox,
                                const std::string& uid) {
  auto connected = mail::imap_connect_login(mail::ImapAdapter(config).conn_params());
  if (!connected.ok()) return err(connected.error().text);
  imap::Session& session = **connected;
  session.set_deadline(net::Clock::now() + kExchangeLimit);
  auto selected = session.select(mailbox);
  if (!selected.ok()) return err(selected.error().text());
  auto fetched = session.run("UID FETCH " + uid + " RFC822");
  if (!fetched.ok()) return err(fetched.error().text());
  std::string bytes;
  for (auto& response : fetched->untagged) {
    if (const imap::Value* body = imap::fetch_item(response, "RFC822")) {
      // The responses are this call's own: the message is moved out, not copied.
      bytes = std::move(const_cast<imap::Value*>(body)->text);
      break;
    }
  }
  fetched->untagged.clear();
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

  auto accounts = c.state.accounts->read();
  const app::AccountEntry* entry = app::bridge_find_account(*accounts, account_id);
  if (entry == nullptr) return err("account not found");
  ZELVO_ASSIGN_OR_RETURN(std::string bytes, fetch_whole(entry->config, mailbox, uid));
  auto message = mail::MimeMessage::parse(std::move(bytes));
  if (!message) return err("failed to parse message");
  for (const auto& part_id : part_ids) {
    std::string content;
    if (auto index = mail::parse_part_index(part_id)) {
      if (*index < message->structure().part_count()) {
        content = message->structure().part_content(*index).value_or("");
      }
    }
    json element = json::object();
    element["data_base64"] = platform::codec::base64_encode(content);
    element["part_id"] = part_id;
    element["size"] = content.size();
    reply["attachments"].push_back(std::move(element));
  }
  return reply;
}

}  // namespace

void register_imap_get_attachments_batch(app::CommandTable& table) {
  table.add("imap_get_attachments_batch", app::Mode::kAsync, get_attachments_batch);
}

}  // namespace zelvo::commands
