// The cache side of one mailbox synchronisation (message list and indexing). New headers are
// staged in a temporary table of the cache connection while they stream in from the server, so
// that neither memory nor the cache's write lock is held for the length of a large fetch; once the
// server work succeeded, commit_sync writes everything in one short transaction. A failed or
// repeated attempt restarts the staging and leaves the cache as it was.
//
// Unlike the other cache writes, a synchronisation that cannot be written is an error: a mailbox
// state written without its rows would hide those messages for good, and a listing that could not
// store what it fetched must not answer the stale rows as the mailbox.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mail/cache/mail_cache.h"
#include "records/mail_records.h"

namespace zelvo::mail {

class HeaderStaging {
 public:
  explicit HeaderStaging(MailCache& cache);
  ~HeaderStaging();
  HeaderStaging(const HeaderStaging&) = delete;
  HeaderStaging& operator=(const HeaderStaging&) = delete;

  // Empties the staging for a new attempt.
  void restart();
  // Stages one new header (a later one of the same UID replaces it).
  void add(const records::MessageSummary& summary);
  // Sets the flags of a staged header; headers not staged are left alone.
  void set_flags(uint32_t uid, const std::string& flags);
  // Ends the staging writes; commit_sync calls it when needed.
  void finish();

  size_t count() const { return count_; }
  // Why the staging could not be made, or the first staging write of this attempt that failed.
  const std::optional<std::string>& failure() const { return unusable_ ? unusable_ : failure_; }
  // The highest staged UID, when any is staged.
  std::optional<uint32_t> highest_uid() const { return highest_; }

 private:
  MailCache& cache_;
  std::optional<platform::sqlite::Statement> insert_;
  std::optional<platform::sqlite::Statement> update_flags_;
  bool open_ = false;
  size_t count_ = 0;
  std::optional<uint32_t> highest_;
  std::optional<std::string> unusable_;
  std::optional<std::string> failure_;
};

// What the server said about the mailbox besides its new headers.
struct SyncOutcome {
  std::string mailbox;
  bool clear_first = false;  // the UIDVALIDITY changed: the mailbox's rows and state go first
  uint32_t uid_validity = 0;
  uint32_t uid_floor = 0;  // the state's highest UID when no header is staged
  // (UID, flags text) of messages whose cached flags are to be brought up to date.
  std::vector<std::pair<uint32_t, std::string>> flags;
  // Every UID of the mailbox; cached rows of other UIDs are removed. Absent: no pruning.
  std::optional<std::vector<uint32_t>> server_uids;
};

// In one transaction: the clearing, the staged headers (with the mailbox state, only when there
// are any), the flag refresh of the rows cached before whose flags differ, and the pruning of those
// the server no longer has. Any failed write (a full disk, a lock held past the busy timeout) rolls
// the whole transaction back and answers "mail cache: {}" with SQLite's text; the cache is then as
// it was before. The staged rows stay in the staging until it restarts or the connection closes.
Status commit_sync(MailCache& cache, HeaderStaging& staged, SyncOutcome outcome);

}  // namespace zelvo::mail
