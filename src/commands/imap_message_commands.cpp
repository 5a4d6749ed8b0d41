/*
 * Serves the page's commands for single messages, attachments, drafts and the trash folder. Most
 * handlers read their arguments and run one lambda through call_mail_backend, under the account
 * map's read lock; resolve_trash copies the settings instead and works without the lock.
 * Attachments and raw messages cross between page and backend as base64 text. The handlers differ
 * in whether bad input or an unknown account is reported first, so the place of each parsing step
 * matters.
 */
#include "commands/imap_message_commands.h"

#include <fmt/format.h>

#include "commands/imap_commands_frame.h"
#include "commands/imap_message_commands_base64.h"
#include "commands/imap_message_commands_batch.h"
#include "commands/imap_message_commands_ephemeral.h"
#include "mail/imap/adapter.h"
#include "mail/imap/adapter_flags.h"
#include "mail/imap/mailbox_names.h"
#include "platform/codec/base64.h"
#include "records/mail_records.h"

namespace zelvo::commands {

namespace {

using mail::MailBackend;
using nlohmann::json;

// An optional list of texts: absent or null is the empty list.
Result<std::vector<std::string>> optional_texts(const app::ArgReader& args, std::string_view key) {
  auto present = args.value(key);
  if (!present.ok() || present->is_null()) return std::vector<std::string>{};
  // Whatever else the key holds is left to texts, so a value of the wrong kind is judged there
  // rather than taken for an empty list.
  return args.texts(key);
}

Result<json> get_message(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string mailbox, c.args.text("mailbox"));
  ZELVO_ASSIGN_OR_RETURN(std::string uid, c.args.text("uid"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(auto detail, mail.get_message(mailbox, uid));
    return records::message_detail_to_value(detail);
  });
}

Result<json> get_attachment(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string mailbox, c.args.text("mailbox"));
  ZELVO_ASSIGN_OR_RETURN(std::string uid, c.args.text("uid"));
  ZELVO_ASSIGN_OR_RETURN(std::string part_id, c.args.text("partId"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(std::string bytes, mail.get_attachment(mailbox, uid, part_id));
    json reply = json::object();
    // An attachment can hold arbitrary bytes, which a JSON string, being UTF-8, cannot carry as
    // they are.
    reply["data_base64"] = platform::codec::base64_encode(bytes);
    // Counts the raw bytes, not the text: three bytes give four base64 characters and a size of 3.
    reply["size"] = bytes.size();
    return reply;
  });
}

Result<json> append_message(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string mailbox, c.args.text("mailbox"));
  ZELVO_ASSIGN_OR_RETURN(std::string raw_base64, c.args.text("rawRfc822Base64"));
  ZELVO_ASSIGN_OR_RETURN(std::vector<std::string> flags, optional_texts(c.args, "flags"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) -> Result<json> {
    // Decoded inside the operation, so an unknown account is reported before bad base64, and ahead
    // of the append, so bad base64 writes nothing.
    ZELVO_ASSIGN_OR_RETURN(std::string raw, decode_page_base64(raw_base64));
    ZELVO_RETURN_IF_ERROR(mail.append_message(mailbox, raw, flags));
    return json(nullptr);
  });
}

// Runs on a fresh adapter built from a copy of the account's settings, so that the account map
// is not held during the folder listing.
Result<json> resolve_trash(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  std::optional<records::AccountConfig> config;
  {
    auto accounts = c.state.accounts->read();
    const app::AccountEntry* entry = app::bridge_find_account(*accounts, account_id);
    if (entry == nullptr) return err("account not found");
    // A copy, since entry points into the map and must not be used once the lock goes at the end
    // of this block.
    config = entry->config;
  }
  // config is set on every path that gets here. An update or removal of the account does not wait
  // for the listing, which goes on with the copied settings.
  mail::ImapAdapter adapter(*config);
  ZELVO_ASSIGN_OR_RETURN(std::optional<std::string> trash, mail::resolve_trash_folder(adapter));
  // Finding no trash folder is an answer, not an error: the page gets null.
  if (!trash) return json(nullptr);
  return json(mail::decode_mailbox_name(*trash));
}

// The message is read after the account look-up, so an unknown account is reported first.
Result<json> send_message(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(json msg, c.args.value("msg"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) -> Result<json> {
    auto request = records::send_request_from_value(msg);
    if (!request.ok()) return err(fmt::format("invalid send params: {}", request.error()));
    ZELVO_RETURN_IF_ERROR(mail.send_message(*request));
    return json(nullptr);
  });
}

Result<json> save_draft(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(json msg, c.args.value("msg"));
  auto request = records::send_request_from_value(msg);
  // Unlike in send_message, the message is read before the look-up, so a malformed one is reported
  // even when the account is unknown.
  if (!request.ok()) return c.args.invalid("msg", request.error());
  ZELVO_ASSIGN_OR_RETURN(std::optional<std::string> replace_uid,
                         c.args.optional_text("replaceUid"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(mail::SavedDraft saved, mail.save_draft(*request, replace_uid));
    json reply = json::object();
    reply["mailbox"] = saved.mailbox;
    reply["uid"] = saved.uid;
    return reply;
  });
}

}  // namespace

void register_imap_message_commands(app::CommandTable& table) {
  using app::Mode;
  table.add("imap_get_message", Mode::kAsync, get_message);
  table.add("imap_get_attachment", Mode::kAsync, get_attachment);
  table.add("imap_append_message", Mode::kAsync, append_message);
  table.add("imap_resolve_trash", Mode::kAsync, resolve_trash);
  table.add("imap_send_message", Mode::kAsync, send_message);
  table.add("imap_save_draft", Mode::kAsync, save_draft);
  // These two commands add their own entries to the same table; without the calls the page could
  // not reach them.
  register_imap_append_ephemeral(table);
  register_imap_get_attachments_batch(table);
}

}  // namespace zelvo::commands
