/*
 * Walks the mailboxes that LIST reports on one session and, for each, stages the headers above the
 * cached UID floor, fetches their flags, asks for the full UID list and hands it all to
 * commit_sync as one SyncOutcome. The select must come first, since the fetches and the search
 * work on whichever mailbox the session selected last. A mailbox the server turns away counts as
 * zero and the walk goes on, whereas a failed commit ends it. Listing the names is a separate path
 * that goes through the adapter's retry.
 */
#include "mail/imap/adapter_indexing.h"

#include <optional>

#include "base/ascii.h"
#include "mail/cache/mail_cache.h"
#include "mail/cache/sync.h"
#include "mail/imap/adapter.h"
#include "mail/imap/adapter_sync.h"
#include "mail/imap/decode.h"

namespace zelvo::mail {

namespace imap = platform::imap;

namespace {

bool refused(const imap::Error& e) {
  return e.kind == imap::ErrorKind::No || e.kind == imap::ErrorKind::Bad ||
         e.kind == imap::ErrorKind::Validate;
}

// LIST "" * with the two failure texts of the indexing: the command, or reading its replies.
Result<std::vector<imap::ListEntry>> list_all(imap::Session& session) {
  auto tag = session.send_command("LIST \"\" *");
  if (!tag.ok()) {
    return err("LIST: " + tag.error().text());
  }
  auto done = session.read_completion(*tag);
  if (!done.ok()) {
    return err("LIST collect: " + done.error().text());
  }
  std::vector<imap::ListEntry> entries;
  // Replies that do not parse as a list entry are passed over.
  for (const auto& r : done->untagged) {
    if (auto e = imap::list_entry_from(r)) entries.push_back(std::move(*e));
  }
  return entries;
}

// Brings one mailbox's new headers into the cache (none: only counts them); answers how many
// there were, or the error of a cache that could not be written.
Result<uint64_t> index_mailbox(imap::Session& session, MailCache* cache,
                               const std::string& mailbox) {
  auto selected = session.select(mailbox);
  if (!selected.ok()) {
    return uint64_t{0};
  }
  const uint32_t server_validity = selected->uid_validity.value_or(0);
  MailboxState state;
  if (cache) state = cache->read_mailbox_state(mailbox).value_or(MailboxState{});

  SyncOutcome outcome;
  outcome.mailbox = mailbox;
  outcome.uid_validity = server_validity;
  // UIDs hold only within one UIDVALIDITY. With 7 stored and 9 from the server the old rows must
  // go and the floor drops to 0, so the range is 1:*; with 7 on both sides and a highest UID of
  // 120 the range is 121:*.
  outcome.clear_first = state.uid_validity != 0 && state.uid_validity != server_validity;
  outcome.uid_floor = state.uid_validity == server_validity ? state.highest_uid : 0;
  std::optional<HeaderStaging> staging;
  if (cache) staging.emplace(*cache);

  // The sum is made in 64 bits because a floor of 4294967295 plus one would wrap to 0 in 32.
  const std::string range =
      outcome.uid_floor == 0 ? "1:*" : std::to_string(uint64_t{outcome.uid_floor} + 1) + ":*";
  std::vector<uint32_t> new_uids;
  auto tag = session.send_command("UID FETCH " + range + " " + std::string(kHeaderFetchItems));
  // Kept apart from the read error: a command that could not be sent skips the mailbox whatever
  // the error kind.
  const bool sent = tag.ok();
  imap::ImapResult<void> read = sent ? read_streaming_fetch(session, *tag,
                                                            [&](const imap::Response& r) {
                                                              auto uid = fetch_uid(r);
                                                              // IMAP answers 121:* with the last message even when
                                                              // its UID is 120, so without this test an already
                                                              // cached message would be counted as new.
                                                              if (!uid || *uid <= outcome.uid_floor)
                                                                return;
                                                              auto summary =
                                                                  summary_from_fetch(r, mailbox);
                                                              if (!summary) return;
                                                              new_uids.push_back(*uid);
                                                              // The flags of new headers come from
                                                              // a fetch of their own, below.
                                                              summary->flags.clear();
                                                              if (staging) staging->add(*summary);
                                                            })
                                     : imap::ImapResult<void>(std::move(tag).take_error());
  // A mailbox skipped here never reaches commit_sync, so rows from a former UIDVALIDITY are
  // cleared on the spot.
  if (!read.ok() && (!sent || refused(read.error()))) {
    if (cache && outcome.clear_first) {
      cache->clear_mailbox(mailbox);
    }
    return uint64_t{0};
  }
  // A read that broke off leaves only part of the new headers. Staging and the count are emptied
  // together so that they keep agreeing.
  if (!read.ok()) {
    new_uids.clear();
    if (staging) staging->restart();
  }

  if (!new_uids.empty()) {
    (void)run_streaming_fetch(session, "UID FETCH " + uid_ranges_text(new_uids) + " FLAGS",
                              [&](const imap::Response& r) {
                                auto uid = fetch_uid(r);
                                if (uid && staging) {
                                  staging->set_flags(*uid, flags_text(fetch_flag_names(r)));
                                }
                              });
  }
  // When the search fails server_uids stays unset, which is not the same as the empty list of a
  // mailbox without messages.
  auto all = uid_search(session, "ALL");
  if (all.ok()) {
    outcome.server_uids = std::move(*all);
  }
  if (cache) {
    ZELVO_RETURN_IF_ERROR(commit_sync(*cache, *staging, std::move(outcome)));
  }
  return uint64_t{new_uids.size()};
}

}  // namespace

Result<uint64_t> index_account_mailboxes(const ImapAdapter& adapter, const std::stop_token& stop) {
  auto guard = adapter.acquire_session();
  if (!guard.ok()) {
    return std::move(guard).take_error();
  }
  imap::Session& session = guard->session();
  auto entries = list_all(session);
  if (!entries.ok()) {
    return std::move(entries).take_error();
  }
  std::optional<MailCache> cache = MailCache::open(adapter.id());
  MailCache* cache_or_none = cache ? &*cache : nullptr;
  uint64_t count = 0;
  for (const auto& entry : *entries) {
    if (stop.stop_requested()) break;
    // A cache that cannot be written now will not be written for the next mailbox either.
    ZELVO_ASSIGN_OR_RETURN(uint64_t indexed, index_mailbox(session, cache_or_none, entry.name));
    count += indexed;
  }
  return count;
}

Result<std::vector<std::string>> list_mailbox_names(const ImapAdapter& adapter) {
  auto entries =
      adapter.run_with_retry([](imap::Session& session) { return session.list("", "*"); });
  if (!entries.ok()) {
    return std::move(entries).take_error();
  }
  std::vector<std::string> names;
  for (const auto& entry : *entries) {
    bool noselect = false;
    for (const auto& attribute : entry.attributes) {
      // Attribute names are case-insensitive in IMAP, so a lower-case spelling must match too.
      noselect = noselect || base::ascii_iequals(attribute, "\\Noselect");
    }
    if (!noselect) names.push_back(entry.name);
  }
  return names;
}

}  // namespace zelvo::mail
