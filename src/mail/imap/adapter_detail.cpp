/*
 * Fetches single messages: one opened for reading, or the content of one of its parts. Both public
 * functions run fetch_message under the adapter's retry frame, which selects the mailbox, sends a
 * UID FETCH and keeps the response whose UID matches. get_message asks the cache first, and after
 * a fetch it builds the detail from the envelope and the MIME body and stores the body parts.
 * get_attachment downloads the whole message each time and cuts the part out locally. A missing
 * message is a successful fetch without a response, which each caller turns into an error.
 */
#include "mail/imap/adapter_detail.h"

#include <fmt/format.h>

#include <optional>

#include "base/utf8.h"
#include "mail/cache/mail_cache.h"
#include "mail/imap/adapter.h"
#include "mail/imap/adapter_sync.h"
#include "mail/imap/decode.h"
#include "mail/imap/log.h"
#include "mail/imap/texts.h"
#include "mail/message/mime_parts.h"

namespace zelvo::mail {

namespace imap = platform::imap;

namespace {

// The BODY[] bytes of a FETCH response, moved out of it; none when it has no body section.
std::optional<std::string> body_of(imap::Response& r) {
  const imap::Value* body = imap::fetch_item(r, "BODY[]");
  if (body == nullptr || !body->is_text()) return std::nullopt;
  // The text is moved to avoid copying a whole message, so this can be called only once per
  // response. The cast is valid because `r` itself is not const.
  return std::move(const_cast<imap::Value*>(body)->text);
}

// A short envelope or a field that is not text gives an empty string; invalid UTF-8 is replaced
// and does not fail the message.
std::string envelope_text(const imap::Value& envelope, size_t index) {
  if (index >= envelope.items.size() || !envelope.items[index].is_text()) return {};
  return base::utf8_lossy(envelope.items[index].text);
}

const imap::Value& envelope_list(const imap::Value& envelope, size_t index) {
  static const imap::Value nil;
  return index < envelope.items.size() ? envelope.items[index] : nil;
}

}  // namespace

imap::ImapResult<FetchedMessage> fetch_message(imap::Session& session, std::string_view operation,
                                               const std::string& mailbox, const std::string& uid,
                                               std::string_view items) {
  // Prefix of the log lines: operation get_message, mailbox INBOX and UID 42 give "[get_message]
  // INBOX/42".
  const std::string where = fmt::format("[{}] {}/{}", operation, mailbox, uid);
  imap_log(where + ": SELECT");
  auto selected = session.select(mailbox);
  if (!selected.ok()) {
    imap_log(fmt::format("{}: SELECT FAIL: {}", where, selected.error().text()));
    return std::move(selected).take_error();
  }
  imap_log(fmt::format("{}: SELECT OK exists={} uidv={}", where, selected->exists,
                       selected->uid_validity ? fmt::format("Some({})", *selected->uid_validity)
                                              : std::string("None")));
  imap_log(fmt::format("{}: UID FETCH {} {}", where, uid, items));
  // The UID goes into the command, so it must be a decimal number and nothing else.
  auto uid_text = uid_set_text({uid});
  // A refused UID becomes the same kind of error as a failed send, so the one check below logs and
  // returns both, and nothing reaches the server.
  auto tag = uid_text.ok() ? session.send_command(fmt::format("UID FETCH {} {}", *uid_text, items))
                           : imap::ImapResult<std::string>(std::move(uid_text).take_error());
  if (!tag.ok()) {
    imap_log(fmt::format("{}: FETCH-issue FAIL: {}", where, tag.error().text()));
    return std::move(tag).take_error();
  }
  FetchedMessage fetched;
  const std::optional<uint32_t> wanted = parse_uid_key(uid);
  auto read = read_streaming_fetch(session, *tag, [&](imap::Response& r) {
    ++fetched.items;
    // A server may also send FETCH responses for other messages, such as flag changes, so the UID
    // decides and not the position. The first match is kept; the counter includes the others.
    if (!fetched.response && fetch_uid(r) == wanted) fetched.response = std::move(r);
  });
  if (!read.ok()) {
    imap_log(fmt::format("{}: FETCH-stream FAIL: {}", where, read.error().text()));
    return std::move(read).take_error();
  }
  imap_log(fmt::format("{}: FETCH OK got {} item(s)", where, fetched.items));
  return fetched;
}

Result<records::MessageDetail> get_message(const ImapAdapter& adapter, const std::string& mailbox,
                                           const std::string& uid) {
  const uint32_t uid_key = parse_uid_key(uid).value_or(0);
  // A hit returns here, so neither the fetch nor the \Seen store below runs.
  if (auto cached = load_cached_message_task(adapter.id(), mailbox, uid_key)) {
    return std::move(*cached);
  }
  imap_log(fmt::format("[get_message] {}/{} START", mailbox, uid));
  auto fetched = adapter.run_with_retry([&](imap::Session& session) {
    // BODY.PEEK[] leaves the flags alone, so the FLAGS that end up in the detail are those from
    // before the store that follows.
    auto r =
        fetch_message(session, "get_message", mailbox, uid, "(UID ENVELOPE FLAGS BODY.PEEK[])");
    if (r.ok()) {
      // Opening marks the message read; whether the server agrees changes nothing here.
      auto uid_text = uid_set_text({uid});
      // The result of the store is dropped and `r` returned, so a failed store does not make the
      // retry frame download the message again.
      if (uid_text.ok()) {
        (void)session.run(fmt::format("UID STORE {} +FLAGS (\\Seen)", *uid_text));
      }
    }
    return r;
  });
  if (!fetched.ok()) {
    return std::move(fetched).take_error();
  }
  // Checked outside the retry frame: a missing message is an answer, not a broken session, and is
  // not asked for twice.
  if (!fetched->response) {
    return err(fmt::format("UID {} not found", uid));
  }
  imap::Response& item = *fetched->response;
  const imap::Value* envelope = imap::fetch_item(item, "ENVELOPE");
  if (envelope == nullptr || !envelope->is_list()) {
    return err("No envelope");
  }

  records::MessageDetail d;
  d.uid = uid;
  d.mailbox = mailbox;
  // Envelope fields are known by position: 0 is the date, 1 the subject, 2 from, 5 to, 6 cc, 7
  // bcc. Positions 3 and 4, sender and reply-to, are not used.
  const imap::Value& subject = envelope_list(*envelope, 1);
  if (subject.is_text()) d.subject = decode_header_words(base::utf8_lossy(subject.text));
  d.from = envelope_addresses(envelope_list(*envelope, 2));
  d.to = envelope_addresses(envelope_list(*envelope, 5));
  d.cc = envelope_addresses(envelope_list(*envelope, 6));
  d.bcc = envelope_addresses(envelope_list(*envelope, 7));
  d.date = envelope_text(*envelope, 0);
  d.flags = fetch_flag_names(item);
  // When the body cannot be parsed, the detail is still returned with its envelope fields.
  if (auto message = MimeMessage::parse(body_of(item).value_or(std::string()))) {
    const MimeStructure& parts = message->structure();
    d.text_body = parts.longest_text_body();
    d.html_body = parts.longest_html_body();
    d.attachments = parts.attachments();
  }
  // Stored under the same account, mailbox and UID key as the lookup at the top.
  store_body_task(adapter.id(), mailbox, uid_key, d.text_body, d.html_body, d.attachments);
  return d;
}

Result<std::string> get_attachment(const ImapAdapter& adapter, const std::string& mailbox,
                                   const std::string& uid, const std::string& part_id) {
  imap_log(fmt::format("[get_attachment] {}/{}/{} START", mailbox, uid, part_id));
  auto fetched = adapter.run_with_retry([&](imap::Session& session) {
    // The UID is not asked for by name, yet the match in fetch_message works: a server includes it
    // in each response to a UID FETCH.
    return fetch_message(session, "get_attachment", mailbox, uid, "BODY.PEEK[]");
  });
  if (!fetched.ok()) {
    return std::move(fetched).take_error();
  }
  // A message that is not there is no empty message.
  if (!fetched->response) {
    return err(fmt::format("UID {} not found", uid));
  }
  std::string body = body_of(*fetched->response).value_or(std::string());
  // Only the body is needed from here on: the rest of the response goes before the decoding.
  fetched->response.reset();
  // Decided before any parsing, so the source of a message that does not parse can still be had.
  if (part_id == "raw") {
    return body;
  }
  auto index = parse_part_index(part_id);
  if (!index) {
    return err("invalid part_id");
  }
  // The bytes move into the parser; `body` must not be used after this line.
  auto message = MimeMessage::parse(std::move(body));
  if (!message) {
    return err("failed to parse message");
  }
  // A valid index may still lie outside this message, which gives an error and not an empty part.
  auto content = message->structure().part_content(*index);
  if (!content) {
    return err(fmt::format("part {} not found", *index));
  }
  return std::move(*content);
}

}  // namespace zelvo::mail
