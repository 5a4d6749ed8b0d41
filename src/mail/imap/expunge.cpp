/*
 * Flags messages and removes them by running commands on the caller's session, handing the first
 * failure back as the error. A caller uses mark_deleted before expunge_uids on the same set, as an
 * expunge takes only messages already flagged.
 */
#include "mail/imap/expunge.h"

#include <string>

#include "base/ascii.h"

namespace zelvo::mail {

namespace imap = platform::imap;

imap::ImapResult<bool> has_capability(imap::Session& session, std::string_view name) {
  auto r = session.run("CAPABILITY");
  if (!r.ok()) {
    return std::move(r).take_error();
  }
  for (const auto& response : r->untagged) {
    if (!response.is("CAPABILITY")) {
      continue;
    }
    for (const auto& word : response.data) {
      if (word.is_text() && base::ascii_iequals(word.text, name)) {
        return true;
      }
    }
  }
  return false;
}

imap::ImapResult<void> mark_deleted(imap::Session& session, std::string_view uid_set) {
  auto r = session.run("UID STORE " + std::string(uid_set) + " +FLAGS (\\Deleted)");
  if (!r.ok()) {
    return std::move(r).take_error();
  }
  return {};
}

imap::ImapResult<void> expunge_uids(imap::Session& session, std::string_view uid_set) {
  // Asked anew on each call. If the question itself fails, nothing is expunged, because the plain
  // form ignores uid_set.
  auto uidplus = has_capability(session, "UIDPLUS");
  if (!uidplus.ok()) {
    return std::move(uidplus).take_error();
  }
  auto r = session.run(*uidplus ? "UID EXPUNGE " + std::string(uid_set) : std::string("EXPUNGE"));
  if (!r.ok()) {
    return std::move(r).take_error();
  }
  return {};
}

}  // namespace zelvo::mail
