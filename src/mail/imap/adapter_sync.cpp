/*
 * Brings a mailbox listing up to date: new headers are streamed from the server into the cache's
 * staging, committed together with flags and UIDs, and the newest rows are read back. Without a
 * cache the highest UIDs are kept in memory and returned directly. The network part runs inside
 * the adapter's retry, so an attempt starts by emptying what an earlier one gathered, and nothing
 * is committed until one has succeeded. The fetch, search and range helpers also serve indexing
 * and searching, and work on the mailbox selected at the time.
 */
#include "mail/imap/adapter_sync.h"

#include <algorithm>
#include <limits>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/utf8.h"
#include "mail/cache/mail_cache.h"
#include "mail/cache/sync.h"
#include "mail/imap/adapter.h"
#include "mail/imap/decode.h"
#include "mail/imap/mailbox_names.h"

namespace zelvo::mail {

namespace imap = platform::imap;

namespace {

// ENVELOPE fields by position (RFC 3501 section 7.4.2).
constexpr size_t kEnvDate = 0;
constexpr size_t kEnvSubject = 1;
constexpr size_t kEnvFrom = 2;
constexpr size_t kEnvTo = 5;
constexpr size_t kEnvCc = 6;

const imap::Value& envelope_field(const imap::Value& envelope, size_t index) {
  static const imap::Value nil;
  return index < envelope.items.size() ? envelope.items[index] : nil;
}

// The value of the BODY[HEADER.FIELDS (...)] item, however the server spells the section.
const imap::Value* header_fields_item(const imap::Response& fetch) {
  if (fetch.data.empty() || !fetch.data[0].is_list()) return nullptr;
  const auto& items = fetch.data[0].items;
  constexpr std::string_view kPrefix = "BODY[HEADER.FIELDS";
  // FETCH data alternates names and values, hence the step of two; the bound leaves out a last
  // name that has no value.
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    const auto& name = items[i];
    if (name.kind == imap::Value::Kind::Atom && name.text.size() >= kPrefix.size() &&
        base::ascii_iequals(std::string_view(name.text).substr(0, kPrefix.size()), kPrefix)) {
      return &items[i + 1];
    }
  }
  return nullptr;
}

// Where a listing's new headers go: the cache's staging, or (without a cache) the `limit`
// highest UIDs kept in memory.
class NewHeaders {
 public:
  NewHeaders(HeaderStaging* staging, uint32_t limit) : staging_(staging), limit_(limit) {}

  void restart() {
    if (staging_ != nullptr) {
      staging_->restart();
    }
    newest_.clear();
  }

  void add(records::MessageSummary summary) {
    if (staging_ != nullptr) {
      staging_->add(summary);
      return;
    }
    if (limit_ == 0) return;
    newest_.push_back(std::move(summary));
    std::push_heap(newest_.begin(), newest_.end(), higher_uid);
    // With a limit of 2 and UIDs 5, 9 and 7, the third push leaves three entries and the pop drops
    // 5, so memory stays bounded by the limit however large the mailbox.
    if (newest_.size() > limit_) {
      std::pop_heap(newest_.begin(), newest_.end(), higher_uid);
      newest_.pop_back();
    }
  }

  // The kept summaries, highest UID first.
  std::vector<records::MessageSummary> take_newest() {
    // Sorting by this comparison puts the UIDs in falling order.
    std::sort_heap(newest_.begin(), newest_.end(), higher_uid);
    return std::move(newest_);
  }

 private:
  // Compared as numbers, because as text 9 would rank above 10; an unreadable UID counts as 0.
  static uint64_t key(const records::MessageSummary& s) {
    return base::parse_decimal_u64(s.uid).value_or(0);
  }
  // A min-heap on the UID: its top is the lowest of the kept ones.
  static bool higher_uid(const records::MessageSummary& a, const records::MessageSummary& b) {
    return key(a) > key(b);
  }

  HeaderStaging* staging_;
  uint32_t limit_;
  std::vector<records::MessageSummary> newest_;
};

// since_uid read as an unsigned 64-bit number plus one; 2 when it is none.
std::string since_start(const std::string& since) {
  auto value = base::parse_decimal_u64(since);
  if (!value) return "2";
  if (*value == std::numeric_limits<uint64_t>::max()) return "18446744073709551616";
  return std::to_string(*value + 1);
}

// What one attempt learned from the server. It is local to the attempt, so a retry starts with a
// fresh one, unlike the headers, which live outside and need restart.
struct ListStep {
  uint32_t uid_validity = 0;
  bool validity_changed = false;
  uint32_t uid_floor = 0;
  std::vector<std::pair<uint32_t, std::string>> flags;
  std::optional<std::vector<uint32_t>> server_uids;
};

}  // namespace

std::optional<uint32_t> fetch_uid(const imap::Response& fetch) {
  const imap::Value* uid = imap::fetch_item(fetch, "UID");
  // A larger number is rejected, since the cast would cut it down to a different, valid-looking
  // UID.
  if (uid == nullptr || !uid->is_number() || uid->number > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(uid->number);
}

std::optional<records::MessageSummary> summary_from_fetch(const imap::Response& fetch,
                                                          const std::string& mailbox) {
  auto uid = fetch_uid(fetch);
  const imap::Value* envelope = imap::fetch_item(fetch, "ENVELOPE");
  if (!uid || envelope == nullptr || !envelope->is_list()) {
    return std::nullopt;
  }
  records::MessageSummary s;
  s.uid = std::to_string(*uid);
  s.mailbox = mailbox;
  const imap::Value& subject = envelope_field(*envelope, kEnvSubject);
  if (subject.is_text()) {
    s.subject = decode_header_words(base::utf8_lossy(subject.text));
  }
  s.from = envelope_addresses(envelope_field(*envelope, kEnvFrom));
  s.to = envelope_addresses(envelope_field(*envelope, kEnvTo));
  s.cc = envelope_addresses(envelope_field(*envelope, kEnvCc));
  const imap::Value& date = envelope_field(*envelope, kEnvDate);
  if (date.is_text()) {
    s.date = base::utf8_lossy(date.text);
  }
  s.flags = fetch_flag_names(fetch);
  const imap::Value* size = imap::fetch_item(fetch, "RFC822.SIZE");
  if (size != nullptr && size->is_number()) {
    s.size = size->number;
  }
  const imap::Value* fields = header_fields_item(fetch);
  if (fields != nullptr && fields->is_text()) {
    // Attachments are inferred from the fetched header text alone: multipart/mixed or
    // multipart/related counts, multipart/alternative does not. Lower-casing comes first because
    // MIME type names ignore case.
    std::string lower = base::ascii_lower(base::utf8_lossy(fields->text));
    s.has_attachments = lower.find("multipart/mixed") != std::string::npos ||
                        lower.find("multipart/related") != std::string::npos;
  }
  return s;
}

imap::ImapResult<void> run_streaming_fetch(
    imap::Session& session, std::string_view command,
    const std::function<void(const imap::Response&)>& on_fetch) {
  auto tag = session.send_command(command);
  if (!tag.ok()) {
    return std::move(tag).take_error();
  }
  return read_streaming_fetch(session, *tag, on_fetch);
}

imap::ImapResult<void> read_streaming_fetch(imap::Session& session, std::string_view tag,
                                            const std::function<void(imap::Response&)>& on_fetch) {
  // Ends at the completion carrying our tag, at a continuation request or at a read error. Replies
  // are handed over one by one, so a large mailbox is not collected in memory here.
  for (;;) {
    auto r = session.read_response();
    if (!r.ok()) {
      return std::move(r).take_error();
    }
    switch (r->kind) {
      case imap::Response::Kind::Untagged:
        if (r->is("FETCH")) {
          on_fetch(*r);
        }
        break;
      case imap::Response::Kind::Continuation:
        // Out of step with the server: the session cannot be used any more.
        session.close();
        return imap::imap_error(imap::ErrorKind::Parse, "unexpected continuation request");
      case imap::Response::Kind::Tagged:
        // A completion with a foreign tag is passed over; for our own, anything but NO and BAD
        // counts as success.
        if (r->tag != tag) break;
        if (r->is("NO")) return imap::imap_error(imap::ErrorKind::No, r->text);
        if (r->is("BAD")) return imap::imap_error(imap::ErrorKind::Bad, r->text);
        return {};
    }
  }
}

imap::ImapResult<std::vector<uint32_t>> uid_search(imap::Session& session,
                                                   std::string_view criteria) {
  auto r = session.run("UID SEARCH " + std::string(criteria));
  if (!r.ok()) {
    return std::move(r).take_error();
  }
  std::vector<uint32_t> uids;
  // Hits spread over several SEARCH replies are joined; none at all gives an empty list, not an
  // error.
  for (const auto& response : r->untagged) {
    if (!response.is("SEARCH")) continue;
    for (const auto& v : response.data) {
      if (v.is_number() && v.number <= std::numeric_limits<uint32_t>::max()) {
        uids.push_back(static_cast<uint32_t>(v.number));
      }
    }
  }
  return uids;
}

std::string uid_ranges_text(std::vector<uint32_t> uids) {
  // Sorted and without duplicates, neighbours form runs: 7, 3, 4, 5, 3 becomes 3, 4, 5, 7 and then
  // 3:5,7. An empty input gives an empty string, so callers check for that before building a
  // command.
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  std::string out;
  for (size_t i = 0; i < uids.size();) {
    size_t j = i;
    while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(uids[i]);
    if (j > i) out += ':' + std::to_string(uids[j]);
    i = j + 1;
  }
  return out;
}

Result<std::vector<records::MessageSummary>> list_messages(
    const ImapAdapter& adapter, const std::string& mailbox,
    const std::optional<std::string>& since_uid, uint32_t limit) {
  std::optional<MailCache> cache = MailCache::open(adapter.id());
  MailboxState state;
  if (cache) {
    state = cache->read_mailbox_state(mailbox).value_or(MailboxState{});
  }
  std::optional<HeaderStaging> staging;
  if (cache) staging.emplace(*cache);
  NewHeaders headers(staging ? &*staging : nullptr, limit);

  auto step = adapter.run_with_retry([&](imap::Session& session) -> imap::ImapResult<ListStep> {
    // The headers outlive the attempt, so those of a failed first try are dropped here before they
    // can be added twice.
    headers.restart();
    auto selected = session.select(mailbox);
    if (!selected.ok()) {
      return std::move(selected).take_error();
    }
    ListStep out;
    out.uid_validity = selected->uid_validity.value_or(0);
    out.validity_changed = state.uid_validity != 0 && state.uid_validity != out.uid_validity;
    out.uid_floor = out.validity_changed ? 0 : state.highest_uid;

    std::string range;
    // With a cached highest UID of 120 and a UIDVALIDITY that is unchanged or was stored as 0, the
    // fetch starts at 121 and since_uid is ignored. Otherwise since_uid decides: 40 gives 41:*,
    // and none gives the whole mailbox.
    if ((state.uid_validity == out.uid_validity || state.uid_validity == 0) &&
        state.highest_uid != 0) {
      range = std::to_string(uint64_t{state.highest_uid} + 1) + ":*";
    } else if (!since_uid) {
      range = "1:*";
    } else {
      range = since_start(*since_uid) + ":*";
    }
    // A fetch of the whole mailbox already brings every UID with its flags: the flags fetch and
    // UID SEARCH ALL that an incremental listing needs would only repeat them.
    const bool whole_mailbox = range == "1:*";
    std::vector<uint32_t> seen;
    auto fetched = run_streaming_fetch(
        session, "UID FETCH " + range + " " + std::string(kHeaderFetchItems),
        [&](const imap::Response& r) {
          auto uid = fetch_uid(r);
          if (!uid) return;
          // Recorded before the summary is tried, so a message whose headers cannot be read still
          // counts as present on the server.
          if (whole_mailbox) seen.push_back(*uid);
          // A range such as 121:* also brings the last message when nothing is newer; the floor
          // keeps it from being added again.
          auto summary = *uid > out.uid_floor ? summary_from_fetch(r, mailbox) : std::nullopt;
          if (summary) {
            headers.add(std::move(*summary));
          } else if (whole_mailbox) {
            // The floor is 0 for a whole mailbox, so this serves a reply without a usable
            // ENVELOPE; its flags are kept even so.
            out.flags.emplace_back(*uid, flags_text(fetch_flag_names(r)));
          }
        });
    if (!fetched.ok()) {
      return std::move(fetched).take_error();
    }
    if (whole_mailbox) {
      out.server_uids = std::move(seen);
      return out;
    }

    out.flags.reserve(selected->exists);
    auto flags = run_streaming_fetch(session, "UID FETCH 1:* FLAGS", [&](const imap::Response& r) {
      if (auto uid = fetch_uid(r)) out.flags.emplace_back(*uid, flags_text(fetch_flag_names(r)));
    });
    // A partial flag list is dropped and the listing goes on; the error is not returned, so it
    // does not cause a retry.
    if (!flags.ok()) {
      out.flags.clear();
    }
    auto all = uid_search(session, "ALL");
    if (all.ok()) {
      out.server_uids = std::move(*all);
    }
    return out;
  });
  if (!step.ok()) {
    return std::move(step).take_error();
  }
  if (!cache) {
    return headers.take_newest();
  }
  SyncOutcome outcome;
  outcome.mailbox = mailbox;
  outcome.clear_first = step->validity_changed;
  outcome.uid_validity = step->uid_validity;
  outcome.uid_floor = step->uid_floor;
  outcome.flags = std::move(step->flags);
  outcome.server_uids = std::move(step->server_uids);
  ZELVO_RETURN_IF_ERROR(commit_sync(*cache, *staging, std::move(outcome)));
  // Read back after the commit, so the answer can also hold messages cached by earlier runs, up to
  // the limit.
  return cache->read_newest(mailbox, limit);
}

}  // namespace zelvo::mail
