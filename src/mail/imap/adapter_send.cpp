/*
 * Refuses or builds the message, gets the SMTP transport, submits, and only then tries to file a
 * copy over IMAP. Each step up to the submit can end the send with an error; after it the copy's
 * failures go to the debug log alone, so a caller is not led to send an accepted message twice.
 * The transport slot in the adapter carries over from one send to the next.
 */
#include "mail/imap/adapter_send.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/data_dir.h"
#include "mail/imap/adapter.h"
#include "mail/smime_refusal.h"
#include "mail/smtp/message.h"
#include "mail/smtp/transport.h"
#include "platform/net/net_error.h"

namespace zelvo::mail {

namespace {

Result<std::shared_ptr<SmtpTransport>> adapter_transport(const ImapAdapter& adapter) {
  // The SMTP settings are read only while the slot is empty; once it is filled, later sends reuse
  // the stored transport.
  if (auto stored = adapter.smtp_transport().get()) {
    return stored;
  }
  SmtpSettings settings;
  settings.host = adapter.smtp_host();
  settings.port = adapter.smtp_port();
  settings.username = adapter.smtp_username();
  settings.password = adapter.smtp_password();
  auto made = SmtpTransport::create(std::move(settings));
  if (!made.ok()) {
    return std::move(made).take_error();
  }
  return adapter.smtp_transport().fill(std::move(*made));
}

// The copy's APPENDs run on one pooled session, each within the adapter's attempt limit.
void copy_to_sent(const ImapAdapter& adapter, const std::string& text) {
  const std::string log = debug_log_path();
  auto guard = adapter.acquire_session(platform::net::Clock::now() + kImapAttemptLimit);
  if (!guard.ok()) {
    append_debug_log_line(log, "[save-to-sent] acquire failed: " + guard.error());
    return;
  }
  auto& session = guard->session();
  for (std::string_view folder : kSentFolderCandidates) {
    // Renewed for each folder, so that a slow refusal does not use up the time of the next
    // candidate.
    session.set_deadline(platform::net::Clock::now() + kImapAttemptLimit);
    auto appended = session.append(folder, "", "", text);
    if (appended.ok()) {
      append_debug_log_line(log, "[save-to-sent] OK: " + std::string(folder));
      return;
    }
    append_debug_log_line(
        log, "[save-to-sent] FAIL " + std::string(folder) + ": " + appended.error().text());
  }
  append_debug_log_line(log, "[save-to-sent] ALL FAILED");
}

}  // namespace

std::string debug_log_path() {
  return core::imap_cache_dir() + "/debug.log";
}

void append_debug_log_line(const std::string& path, std::string_view line) {
  // O_APPEND puts each write at the current end of the file, and O_NOFOLLOW makes the open fail
  // when the last part of the path is a symbolic link, in which case the line is dropped.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    return;
  }
  std::string whole = std::string(line) + "\n";
  // One write per line, so that lines of concurrent sends never mix.
  (void)!::write(fd, whole.data(), whole.size());
  ::close(fd);
}

Status send_message(const ImapAdapter& adapter, const records::SendRequest& request) {
  ZELVO_RETURN_IF_ERROR(refuse_smime(request, "the message was not sent"));
  auto message = build_smtp_message(request);
  if (!message.ok()) {
    return std::move(message).take_error();
  }
  auto transport = adapter_transport(adapter);
  if (!transport.ok()) {
    return std::move(transport).take_error();
  }
  Status sent = (*transport)->submit(message->envelope, message->text);
  if (!sent.ok()) {
    return err("SMTP send: " + sent.error());
  }
  if (request.save_to_sent) {
    copy_to_sent(adapter, message->text);
  }
  return {};
}

}  // namespace zelvo::mail
