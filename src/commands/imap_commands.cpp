/*
 * Carries out the page's plain mailbox and message operations. Each handler reads its arguments
 * first, where a bad one ends the command before any account is looked up, and then gives
 * call_mail_backend a lambda with the single backend call. Commands that read answer with JSON
 * built from the backend's result, while those that change something go through no_value and
 * answer null. No state is kept here between commands.
 */
#include "commands/imap_commands.h"

#include "commands/imap_commands_frame.h"
#include "records/mail_records.h"

namespace zelvo::commands {

namespace {

using mail::MailBackend;
using nlohmann::json;

// How many summaries imap_list_messages asks for when the page names no limit.
constexpr uint32_t kDefaultListLimit = 50;

// The reply of an operation without a result.
Result<json> no_value(Status done) {
  // A failure passes the backend's error on as the command's error. done is held by value, so its
  // error can be moved out.
  if (!done.ok()) return std::move(done).take_error();
  return json(nullptr);
}

Result<json> list_mailboxes(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  return call_mail_backend(c.state, account_id, [](MailBackend& mail) -> Result<json> {
    // The macro can leave the lambda with the backend's error, so the return type is written out:
    // the error and the json value would not deduce to one type.
    ZELVO_ASSIGN_OR_RETURN(auto mailboxes, mail.list_mailboxes());
    return records::mailbox_info_to_value(mailboxes);
  });
}

Result<json> list_messages(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string mailbox, c.args.text("mailbox"));
  ZELVO_ASSIGN_OR_RETURN(std::optional<uint32_t> limit, c.args.optional_u32("limit"));
  // The references to mailbox and limit hold because call_mail_backend runs the lambda before it
  // returns; an operation kept for later would need copies.
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) -> Result<json> {
    // value_or replaces only a missing limit: no limit asks for 50 summaries, 10 asks for 10, and
    // 0 is passed on as 0.
    ZELVO_ASSIGN_OR_RETURN(auto summaries, mail.list_messages(mailbox, std::nullopt,
                                                              limit.value_or(kDefaultListLimit)));
    return records::message_summaries_to_value(summaries);
  });
}

// field and mailbox stay optional all the way: an absent one reaches the backend as nullopt, not
// as an empty text, so the backend decides what a search without it covers.
Result<json> search_messages(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string query, c.args.text("q"));
  ZELVO_ASSIGN_OR_RETURN(std::optional<std::string> field, c.args.optional_text("field"));
  ZELVO_ASSIGN_OR_RETURN(std::optional<std::string> mailbox, c.args.optional_text("mailbox"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(auto summaries, mail.search_messages(query, field, mailbox));
    return records::message_summaries_to_value(summaries);
  });
}

Result<json> get_hierarchy_delimiter(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  return call_mail_backend(c.state, account_id, [](MailBackend& mail) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(std::string delimiter, mail.get_hierarchy_delimiter());
    // Makes a JSON string of the delimiter; the text is not parsed as JSON.
    return json(delimiter);
  });
}

// Whether the flags replace or extend those on the message is up to the backend; the list is
// handed on unchanged.
Result<json> set_flags(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string mailbox, c.args.text("mailbox"));
  ZELVO_ASSIGN_OR_RETURN(std::string uid, c.args.text("uid"));
  ZELVO_ASSIGN_OR_RETURN(std::vector<std::string> flags, c.args.texts("flags"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) {
    return no_value(mail.set_flags(mailbox, uid, flags));
  });
}

// The whole uid list goes to the backend in one call, so the page gets one outcome for the batch,
// null or a single error, and no result per uid.
Result<json> set_flags_batch(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string mailbox, c.args.text("mailbox"));
  ZELVO_ASSIGN_OR_RETURN(std::vector<std::string> uids, c.args.texts("uids"));
  ZELVO_ASSIGN_OR_RETURN(std::vector<std::string> flags, c.args.texts("flags"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) {
    return no_value(mail.set_flags_batch(mailbox, uids, flags));
  });
}

// An IMAP uid names a message only within its mailbox, which is why both arguments are needed.
Result<json> delete_message(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string mailbox, c.args.text("mailbox"));
  ZELVO_ASSIGN_OR_RETURN(std::string uid, c.args.text("uid"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) {
    return no_value(mail.delete_message(mailbox, uid));
  });
}

Result<json> delete_messages_batch(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string mailbox, c.args.text("mailbox"));
  ZELVO_ASSIGN_OR_RETURN(std::vector<std::string> uids, c.args.texts("uids"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) {
    return no_value(mail.delete_messages_batch(mailbox, uids));
  });
}

// mailbox is the source, and uid belongs to it; target is the destination. The reply is null, so
// the page does not learn from it which uid the message has in the target.
Result<json> move_message(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string mailbox, c.args.text("mailbox"));
  ZELVO_ASSIGN_OR_RETURN(std::string uid, c.args.text("uid"));
  ZELVO_ASSIGN_OR_RETURN(std::string target, c.args.text("target"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) {
    return no_value(mail.move_message(mailbox, uid, target));
  });
}

Result<json> move_messages_batch(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string mailbox, c.args.text("mailbox"));
  ZELVO_ASSIGN_OR_RETURN(std::vector<std::string> uids, c.args.texts("uids"));
  ZELVO_ASSIGN_OR_RETURN(std::string target, c.args.text("target"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) {
    return no_value(mail.move_messages_batch(mailbox, uids, target));
  });
}

Result<json> copy_messages_batch(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string mailbox, c.args.text("mailbox"));
  ZELVO_ASSIGN_OR_RETURN(std::vector<std::string> uids, c.args.texts("uids"));
  ZELVO_ASSIGN_OR_RETURN(std::string target, c.args.text("target"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) {
    return no_value(mail.copy_messages_batch(mailbox, uids, target));
  });
}

Result<json> create_mailbox(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string path, c.args.text("path"));
  return call_mail_backend(c.state, account_id,
                           [&](MailBackend& mail) { return no_value(mail.create_mailbox(path)); });
}

Result<json> delete_mailbox(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string path, c.args.text("path"));
  ZELVO_ASSIGN_OR_RETURN(std::optional<bool> recursive, c.args.optional_boolean("recursive"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) {
    // An absent recursive counts as false, so a recursive delete takes an explicit true from the
    // page.
    return no_value(mail.delete_mailbox(path, recursive.value_or(false)));
  });
}

Result<json> rename_mailbox(app::CommandContext& c) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, c.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string from, c.args.text("from"));
  ZELVO_ASSIGN_OR_RETURN(std::string to, c.args.text("to"));
  return call_mail_backend(c.state, account_id, [&](MailBackend& mail) {
    // Both arguments are strings, so swapping them would still compile and would rename the wrong
    // way round.
    return no_value(mail.rename_mailbox(from, to));
  });
}

}  // namespace

// The strings are the names the page calls: a handler function can be renamed freely, but changing
// a string here breaks its callers.
void register_imap_commands(app::CommandTable& table) {
  using app::Mode;
  table.add("imap_list_mailboxes", Mode::kAsync, list_mailboxes);
  table.add("imap_list_messages", Mode::kAsync, list_messages);
  table.add("imap_search_messages", Mode::kAsync, search_messages);
  table.add("imap_get_hierarchy_delimiter", Mode::kAsync, get_hierarchy_delimiter);
  table.add("imap_set_flags", Mode::kAsync, set_flags);
  table.add("imap_set_flags_batch", Mode::kAsync, set_flags_batch);
  table.add("imap_delete_message", Mode::kAsync, delete_message);
  table.add("imap_delete_messages_batch", Mode::kAsync, delete_messages_batch);
  table.add("imap_move_message", Mode::kAsync, move_message);
  table.add("imap_move_messages_batch", Mode::kAsync, move_messages_batch);
  table.add("imap_copy_messages_batch", Mode::kAsync, copy_messages_batch);
  table.add("imap_create_mailbox", Mode::kAsync, create_mailbox);
  table.add("imap_delete_mailbox", Mode::kAsync, delete_mailbox);
  table.add("imap_rename_mailbox", Mode::kAsync, rename_mailbox);
}

}  // namespace zelvo::commands
