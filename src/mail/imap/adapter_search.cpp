/*
 * Answers a search from the account's cache where it can, and otherwise turns field and query into
 * IMAP criteria and runs select, search and fetch on one session inside the adapter's retry. The
 * criteria are built before a session is checked out, so a query that cannot be sent fails without
 * touching the server. Server hits are returned straight from the fetch and are not written to the
 * cache here.
 */
#include "mail/imap/adapter_search.h"

#include "base/ascii.h"
#include "mail/cache/mail_cache.h"
#include "mail/cache/search.h"
#include "mail/imap/adapter.h"
#include "mail/imap/adapter_sync.h"
#include "mail/imap/mailbox_names.h"
#include "mail/imap/texts.h"
#include "platform/imap/quoting.h"

namespace zelvo::mail {

namespace imap = platform::imap;

namespace {

// Whether raw search keys end in a literal announcement ({5}, {5+}, ~{5}): the server would take
// the next bytes we send as the literal's content.
bool ends_in_literal(std::string_view keys) {
  // The tail is peeled from the right: for TEXT {12+} the brace, the plus and two digits come off,
  // { is left at the end and the answer is true. A tail such as {} has no digits and gives false.
  if (keys.empty() || keys.back() != '}') return false;
  keys.remove_suffix(1);
  if (!keys.empty() && keys.back() == '+') keys.remove_suffix(1);
  size_t digits = 0;
  while (!keys.empty() && keys.back() >= '0' && keys.back() <= '9') {
    keys.remove_suffix(1);
    ++digits;
  }
  return digits > 0 && !keys.empty() && keys.back() == '{';
}

// SELECT, UID SEARCH and one UID FETCH of the header items of every hit.
imap::ImapResult<std::vector<records::MessageSummary>> search_on_server(
    imap::Session& session, const std::string& mailbox, const std::string& criteria) {
  auto selected = session.select(mailbox);
  if (!selected.ok()) {
    return std::move(selected).take_error();
  }
  auto hits = uid_search(session, criteria);
  if (!hits.ok()) {
    return std::move(hits).take_error();
  }
  std::vector<records::MessageSummary> out;
  // A UID FETCH needs at least one UID, so no hits means no fetch is sent.
  if (hits->empty()) {
    return out;
  }
  auto fetched = run_streaming_fetch(
      session, "UID FETCH " + uid_ranges_text(*hits) + " " + std::string(kHeaderFetchItems),
      [&](const imap::Response& r) {
        // A reply without a UID or an ENVELOPE list gives no summary and is left out, so there can
        // be fewer results than hits.
        if (auto s = summary_from_fetch(r, mailbox)) out.push_back(std::move(*s));
      });
  if (!fetched.ok()) {
    return std::move(fetched).take_error();
  }
  return out;
}

}  // namespace

imap::ImapResult<std::string> server_search_criteria(const std::optional<std::string>& field,
                                                     const std::string& query) {
  // No field becomes the empty string, which ends up as TEXT below.
  const std::string f = field.value_or("");
  if (f == "raw") {
    if (ends_in_literal(query)) {
      return imap::imap_error(imap::ErrorKind::Validate, "search keys end in a literal");
    }
    auto safe = imap::refuse_line_breaks(query, "search keys");
    if (!safe.ok()) return std::move(safe).take_error();
    return query;
  }
  auto quoted = quote_search_text(query);
  if (!quoted.ok()) {
    return std::move(quoted).take_error();
  }
  const char* key = f == "from"      ? "FROM"
                    : f == "to"      ? "TO"
                    : f == "subject" ? "SUBJECT"
                    : f == "body"    ? "BODY"
                                     : "TEXT";
  return std::string(key) + " " + *quoted;
}

Result<std::vector<records::MessageSummary>> search_messages(
    const ImapAdapter& adapter, const std::string& query, const std::optional<std::string>& field,
    const std::optional<std::string>& mailbox) {
  const std::string name = mailbox.value_or("INBOX");
  std::optional<std::string> lowered;
  if (field) lowered = base::ascii_lower(*field);

  // An absent field is unequal to raw as well, so it goes to the cache.
  if (lowered != "raw") {
    if (auto cache = MailCache::open(adapter.id())) {
      return search_cache(*cache, query, lowered, name);
    }
  }
  auto criteria = server_search_criteria(lowered, query);
  if (!criteria.ok()) {
    return err(criteria.error().text());
  }
  return adapter.run_with_retry(
      [&](imap::Session& session) { return search_on_server(session, name, *criteria); });
}

}  // namespace zelvo::mail
