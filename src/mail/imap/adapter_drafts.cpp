/*
 * Saves a draft by storing the new version first and removing the old one last, so a failure
 * before the removal leaves the old version in place. The request is checked and turned into text
 * before a session is taken. One session then carries the LIST, the APPEND attempts, the SELECT
 * and the removal, in that order. STORE and EXPUNGE act on the selected mailbox, so the removal
 * depends on that SELECT having succeeded.
 */
#include "mail/imap/adapter_drafts.h"

#include <fmt/format.h>

#include <chrono>
#include <limits>

#include "base/ascii.h"
#include "mail/cache/mail_cache.h"
#include "mail/imap/adapter.h"
#include "mail/imap/expunge.h"
#include "mail/message/draft_message.h"
#include "mail/smime_refusal.h"
#include "mail/smtp/message.h"
#include "platform/imap/quoting.h"

namespace zelvo::mail {

namespace imap = platform::imap;

namespace {

// Every command of the operation runs within the adapter's attempt limit.
void bound(imap::Session& session) {
  // The deadline is a point in time, not a duration, so it is set anew before each command; set
  // once, a slow LIST would eat into the time of the APPEND after it.
  session.set_deadline(platform::net::Clock::now() + kImapAttemptLimit);
}

std::string tried_list(const std::vector<std::string>& candidates) {
  std::string out = "[";
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) out += ", ";
    out += imap::quoted(candidates[i]);
  }
  return out + "]";
}

// A raw command whose failure to go out and failure to complete are told apart.
Status run_stage(imap::Session& session, const std::string& command, std::string_view send_label,
                 std::string_view collect_label) {
  bound(session);
  auto tag = session.send_command(command);
  if (!tag.ok()) {
    return err(fmt::format("{}: {}", send_label, tag.error().text()));
  }
  auto done = session.read_completion(*tag);
  if (!done.ok()) {
    return err(fmt::format("{}: {}", collect_label, done.error().text()));
  }
  return {};
}

Status remove_old_draft(imap::Session& session, uint32_t uid) {
  const std::string set = std::to_string(uid);
  // The flag has to come first, since an expunge removes only messages marked \Deleted.
  ZELVO_RETURN_IF_ERROR(run_stage(session, "UID STORE " + set + " +FLAGS (\\Deleted)",
                                  "STORE old draft", "STORE collect"));
  bound(session);
  auto uidplus = has_capability(session, "UIDPLUS");
  if (!uidplus.ok()) {
    return err("EXPUNGE old draft: " + uidplus.error().text());
  }
  // For UID 42 this sends "UID EXPUNGE 42", which leaves other messages flagged \Deleted alone;
  // the plain form takes every flagged message of the selected mailbox.
  return run_stage(session, *uidplus ? "UID EXPUNGE " + set : std::string("EXPUNGE"),
                   "EXPUNGE old draft", "EXPUNGE collect");
}

}  // namespace

std::vector<std::string> drafts_folder_candidates(
    const std::optional<std::vector<imap::ListEntry>>& entries) {
  std::vector<std::string> candidates;
  for (const auto& entry : entries.value_or(std::vector<imap::ListEntry>{})) {
    for (const auto& attribute : entry.attributes) {
      // Testing for an empty list keeps only the first folder with the attribute, even when
      // several carry it.
      if (candidates.empty() && base::ascii_iequals(attribute, "\\Drafts")) {
        candidates.push_back(entry.name);
      }
    }
  }
  if (candidates.empty()) {
    candidates.emplace_back("Drafts");
  }
  // With "INBOX.Drafts" found above, the order becomes INBOX.Drafts, Drafts, Entwürfe,
  // INBOX/Drafts, Brouillons, Bozze: the fixed name already present is skipped, so no folder is
  // tried twice.
  for (std::string_view name : kDraftsFolderCandidates) {
    bool listed = false;
    for (const auto& candidate : candidates) {
      listed = listed || base::ascii_iequals(candidate, name);
    }
    if (!listed) {
      candidates.emplace_back(name);
    }
  }
  return candidates;
}

std::optional<uint32_t> appended_uid(const imap::Response& completion) {
  // The second argument is the UID: [APPENDUID 7 42] gives 42. The range test precedes the cast,
  // so a number above 32 bits yields none instead of being cut to some other message's UID.
  if (!completion.code || completion.code->name != "APPENDUID" ||
      completion.code->args.size() < 2 || !completion.code->args[1].is_number() ||
      completion.code->args[1].number > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(completion.code->args[1].number);
}

Result<SavedDraft> save_draft(const ImapAdapter& adapter, const records::SendRequest& request,
                              const std::optional<std::string>& replace_uid) {
  ZELVO_RETURN_IF_ERROR(refuse_smime(request, "the draft was not saved"));
  // Each address must be one mailbox, as for sending: a draft is sent as it was saved.
  ZELVO_RETURN_IF_ERROR(check_addresses(request));
  // One clock reading serves both the timestamp and the date text, so the two cannot disagree.
  auto now = std::chrono::system_clock::now();
  const uint64_t ts = draft_timestamp(now);
  auto text = build_draft_message(request, ts, draft_date_text(now));
  if (!text.ok()) {
    return std::move(text).take_error();
  }

  auto guard = adapter.acquire_session(platform::net::Clock::now() + kImapAttemptLimit);
  if (!guard.ok()) {
    return std::move(guard).take_error();
  }
  auto& session = guard->session();

  bound(session);
  auto listed = session.list("", "*");
  auto candidates =
      drafts_folder_candidates(listed.ok() ? std::optional(std::move(*listed)) : std::nullopt);

  std::optional<std::string> mailbox;
  std::optional<uint32_t> uid;
  for (const auto& candidate : candidates) {
    bound(session);
    auto appended = session.append(candidate, "(\\Draft)", "", *text);
    if (appended.ok()) {
      mailbox = candidate;
      uid = appended_uid(appended->completion);
      break;
    }
  }
  if (!mailbox) {
    return err("APPEND: no Drafts folder accepted (tried " + tried_list(candidates) + ")");
  }

  bound(session);
  auto selected = session.select(*mailbox);
  if (!selected.ok()) {
    return err("SELECT after APPEND: " + selected.error().text());
  }
  // Without APPENDUID, a UIDNEXT of 43 gives 42; the test for a value above 0 keeps the
  // subtraction from wrapping.
  if (!uid) {
    uid = selected->uid_next.value_or(0) > 0 ? *selected->uid_next - 1 : 0;
  }

  std::optional<uint32_t> old = replace_uid ? parse_uid_key(*replace_uid) : std::nullopt;
  // A replace UID equal to the new draft's own would remove the version just stored.
  if (old && *old != *uid) {
    ZELVO_RETURN_IF_ERROR(remove_old_draft(session, *old));
    // Reached only once the server has removed the old draft, so a failed removal keeps its cached
    // rows.
    delete_replaced_draft_task(adapter.id(), *mailbox, *old);
  }
  return SavedDraft{std::to_string(*uid), *mailbox};
}

}  // namespace zelvo::mail
