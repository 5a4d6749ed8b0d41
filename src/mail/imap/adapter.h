// ImapAdapter: one account's IMAP and SMTP settings and the frame every mail operation runs in:
// a session from the account's pool (found by the account id), each IMAP step under a time limit
// per attempt, and one more attempt on a fresh session when the first timed out or broke its
// session.
//
// The MailBackend operations are functions of the adapter in files of their own, by concern:
// imap_adapter_folders.cpp, _sync, _detail, _flags, _mailboxes, _send, _drafts, _append, _search
// and _indexing; imap_adapter_backend.cpp makes them the adapter's MailBackend members.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/expected.h"
#include "mail/backend.h"
#include "mail/imap/conn_params.h"
#include "mail/imap/pool.h"
#include "platform/imap/imap_error.h"
#include "platform/imap/session.h"
#include "records/account_config.h"

namespace zelvo::mail {

class SmtpTransportSlot;

// How long one attempt of an IMAP step may take.
inline constexpr std::chrono::seconds kImapAttemptLimit{60};

class ImapAdapter : public MailBackend {
 public:
  // imap_adapter_new: no network activity. Ports default to 993 (IMAP, always implicit TLS) and
  // 587 (SMTP); a port given as 0 stays 0. The TLS flags of the account are not used.
  explicit ImapAdapter(const records::AccountConfig& config,
                       std::chrono::steady_clock::duration attempt_limit = kImapAttemptLimit);

  const std::string& id() const { return id_; }
  const std::string& imap_host() const { return imap_host_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  const std::string& smtp_host() const { return smtp_host_; }
  const std::string& smtp_username() const { return smtp_username_; }
  const std::string& smtp_password() const { return smtp_password_; }
  uint16_t imap_port() const { return imap_port_; }
  uint16_t smtp_port() const { return smtp_port_; }

  // imap_conn_params: host, port, user name and password; no session limit of its own.
  ImapConnParams conn_params() const;

  // The SMTP transport of this adapter, built by its first send and kept (bridge/smtp_transport.h).
  SmtpTransportSlot& smtp_transport() const { return *smtp_transport_; }

  // A session from the account's pool, by `until` (no time limit by default) and with no retry;
  // the pool's error texts.
  Result<PoolGuard> acquire_session(
      platform::net::TimePoint until = platform::net::TimePoint::max()) const;

  // MailBackend.
  Result<std::vector<MailboxInfo>> list_mailboxes() override;
  Result<std::vector<MessageSummary>> list_messages(const std::string& mailbox,
                                                    const std::optional<std::string>& start_uid,
                                                    uint32_t limit) override;
  Result<MessageDetail> get_message(const std::string& mailbox, const std::string& uid) override;
  Status set_flags(const std::string& mailbox, const std::string& uid,
                   const std::vector<std::string>& flags) override;
  Status delete_message(const std::string& mailbox, const std::string& uid) override;
  Status delete_messages_batch(const std::string& mailbox,
                               const std::vector<std::string>& uids) override;
  Status move_message(const std::string& mailbox, const std::string& uid,
                      const std::string& target) override;
  Status move_messages_batch(const std::string& mailbox, const std::vector<std::string>& uids,
                             const std::string& target) override;
  Status copy_messages_batch(const std::string& mailbox, const std::vector<std::string>& uids,
                             const std::string& target) override;
  Status set_flags_batch(const std::string& mailbox, const std::vector<std::string>& uids,
                         const std::vector<std::string>& flags) override;
  Status send_message(const SendRequest& request) override;
  Status append_message(const std::string& mailbox, const std::string& raw,
                        const std::vector<std::string>& flags) override;
  Result<SavedDraft> save_draft(const SendRequest& request,
                                const std::optional<std::string>& replace_uid) override;
  Result<std::vector<MessageSummary>> search_messages(
      const std::string& query, const std::optional<std::string>& field,
      const std::optional<std::string>& mailbox) override;
  Result<std::string> get_attachment(const std::string& mailbox, const std::string& uid,
                                     const std::string& part_id) override;
  Status create_mailbox(const std::string& path) override;
  Status delete_mailbox(const std::string& path, bool recursive) override;
  Status rename_mailbox(const std::string& from, const std::string& to) override;
  Result<std::string> get_hierarchy_delimiter() override;

  // Runs `step` (imap::Session& -> imap::ImapResult<T>) on a pooled session within the attempt
  // limit, which covers the wait for the session too (kCheckoutTimedOut when it runs out there).
  // When the attempt timed out or failed with an error that is_session_broken accepts, that session
  // is closed and the step runs once more, from its start, on a fresh session. The answer: the
  // step's value; a checkout's error text; the first attempt's error text when the session was
  // fine; else the second attempt's error text followed by " (after retry)", or "IMAP op timed out
  // after retry".
  template <class Step>
  auto run_with_retry(Step&& step) const {
    using StepResult = std::invoke_result_t<Step&, platform::imap::Session&>;
    using T = typename StepResult::value_type;
    if constexpr (std::is_void_v<T>) {
      return run_attempts(std::function<platform::imap::ImapResult<void>(platform::imap::Session&)>(
          std::forward<Step>(step)));
    } else {
      std::optional<T> value;
      Status done = run_attempts([&](platform::imap::Session& session) {
        auto r = step(session);
        if (!r.ok()) {
          return platform::imap::ImapResult<void>(std::move(r).take_error());
        }
        value = std::move(*r);
        return platform::imap::ImapResult<void>();
      });
      if (!done.ok()) {
        return Result<T>(std::move(done).take_error());
      }
      return Result<T>(std::move(*value));
    }
  }

 private:
  Status run_attempts(
      const std::function<platform::imap::ImapResult<void>(platform::imap::Session&)>& step) const;

  std::string id_;
  std::string imap_host_;
  std::string username_;
  std::string password_;
  std::string smtp_host_;
  std::string smtp_username_;
  std::string smtp_password_;
  uint16_t imap_port_;
  uint16_t smtp_port_;
  std::chrono::steady_clock::duration attempt_limit_;
  std::shared_ptr<SmtpTransportSlot> smtp_transport_;
};

// Whether a failed step left its session unusable: I/O failures, a lost connection, an
// unparsable response, a passed deadline, and a BAD response whose text (ASCII lower-cased) holds
// "could not parse", "parse command", "syntax error" or "unknown command". NO responses, refused
// arguments, a refused APPEND and every other BAD response leave it usable.
bool is_session_broken(const platform::imap::Error& error);

}  // namespace zelvo::mail
