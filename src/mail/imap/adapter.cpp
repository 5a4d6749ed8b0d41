/*
 * Copies an account's settings into an adapter and hands the IMAP part of them to the session
 * pool.
 */
#include "mail/imap/adapter.h"

#include "mail/imap/pool_registry.h"
#include "mail/smtp/transport.h"

namespace zelvo::mail {

namespace {

constexpr uint16_t kDefaultImapPort = 993;
constexpr uint16_t kDefaultSmtpPort = 587;

}  // namespace

// One user name and password serve both IMAP and SMTP. A missing host becomes an empty string here
// and is not reported as an error.
ImapAdapter::ImapAdapter(const records::AccountConfig& config,
                         std::chrono::steady_clock::duration attempt_limit)
    : id_(config.id),
      imap_host_(config.imap_host.value_or("")),
      username_(config.username),
      password_(config.password),
      smtp_host_(config.smtp_host.value_or("")),
      smtp_username_(config.username),
      smtp_password_(config.password),
      imap_port_(config.imap_port.value_or(kDefaultImapPort)),
      smtp_port_(config.smtp_port.value_or(kDefaultSmtpPort)),
      attempt_limit_(attempt_limit),
      smtp_transport_(std::make_shared<SmtpTransportSlot>()) {}

ImapConnParams ImapAdapter::conn_params() const {
  ImapConnParams p;
  p.host = imap_host_;
  p.username = username_;
  p.password = password_;
  p.port = imap_port_;
  return p;
}

// The pool is looked up by account id and given the current settings on each call, so adapters of
// the same account use the same key.
Result<PoolGuard> ImapAdapter::acquire_session(platform::net::TimePoint until) const {
  return pool_for_key(id_, conn_params())->checkout(until);
}

}  // namespace zelvo::mail
