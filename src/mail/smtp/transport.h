// Submission over SMTP with libcurl: STARTTLS required (TLS 1.2 or newer, the certificate checked
// against the trust store, SSL_CERT_FILE and SSL_CERT_DIR and matched to the host name), login
// always sent, time limits on the connection and on the whole submission, and idle connections
// kept for the next submission. Several submissions may run at once, each on a connection of its
// own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "platform/http/easy_pool.h"

namespace zelvo::mail {

struct SmtpSettings {
  std::string host;
  uint16_t port = 587;
  std::string username;
  std::string password;
  // A server that hangs cannot hold a send (and the account's lock) for ever.
  std::chrono::milliseconds connect_limit{30'000};
  std::chrono::milliseconds submit_limit{300'000};
};

// Who the message goes from and to on the wire; Bcc recipients appear only here.
struct SmtpEnvelope {
  std::string sender;
  std::vector<std::string> recipients;
};

class SmtpTransport {
 public:
  // Fails with "SMTP TLS: {}" when the host cannot name a TLS peer (empty, or holding blanks or
  // control characters), and with "SMTP relay: {}" when no SMTP address can be made of host and
  // port.
  static Result<std::shared_ptr<SmtpTransport>> create(SmtpSettings settings);

  // Blocks until the server accepted the message or the submission failed; the error is libcurl's
  // description (connection, STARTTLS, login, a refused sender or recipient, the data, a time
  // limit).
  Status submit(const SmtpEnvelope& envelope, std::string_view text);

  const SmtpSettings& settings() const { return settings_; }

 private:
  SmtpTransport(SmtpSettings settings, std::string url);

  SmtpSettings settings_;
  std::string url_;  // smtp://host:port/<greeting name>
  platform::http::EasyPool connections_;
};

// The once-only cell an adapter keeps its transport in: filled by the first send that builds one
// and never emptied.
class SmtpTransportSlot {
 public:
  std::shared_ptr<SmtpTransport> get() const;
  // Stores `made` unless a transport is there already; answers the stored one.
  std::shared_ptr<SmtpTransport> fill(std::shared_ptr<SmtpTransport> made);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<SmtpTransport> transport_;
};

}  // namespace zelvo::mail
