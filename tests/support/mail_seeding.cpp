/*
 * Puts mail into a mailbox over a session of its own and asks doveadm who is connected.
 * open_session supplies the session that append_together writes to, and small_message makes
 * content for it. connections_of counts a user's entries in the list from connected_users.
 */
#include "support/mail_seeding.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "mail/imap/pool_connect.h"
#include "support/command.h"

namespace zelvo::test {

std::string small_message(const std::string& subject) {
  return fmt::format(
      "From: seed@example.org\r\nTo: user@example.org\r\nSubject: {}\r\n\r\nbody\r\n", subject);
}

std::unique_ptr<platform::imap::Session> open_session(const mail::ImapConnParams& params) {
  auto session = mail::imap_connect_login(params);
  if (!session.ok()) {
    ADD_FAILURE() << "cannot log in as " << params.username << ": " << session.error().text;
    return nullptr;
  }
  return std::move(*session);
}

Status append_together(platform::imap::Session& session, const std::string& mailbox,
                       const std::vector<std::string>& messages) {
  // With no messages there is no first literal to announce, so nothing is sent and the call
  // succeeds.
  if (messages.empty()) return {};
  auto tag =
      session.send_command(fmt::format("APPEND \"{}\" {{{}+}}", mailbox, messages.front().size()));
  if (!tag.ok()) return err(tag.error().text());
  std::string rest = messages.front();
  for (size_t i = 1; i < messages.size(); ++i) {
    // Each further literal follows the previous message directly on the same command. For messages
    // of 66 and 67 bytes the command announces {66+}, and `rest` holds the first message, "
    // {67+}", a line break, the second message and the closing line break. The "+" means no
    // waiting for the server's go-ahead between them.
    rest += fmt::format(" {{{}+}}\r\n", messages[i].size());
    rest += messages[i];
  }
  rest += "\r\n";
  auto written = session.write_raw(rest);
  if (!written.ok()) return err(written.error().text());
  auto done = session.read_completion(*tag);
  if (!done.ok()) return err(done.error().text());
  return {};
}

std::vector<std::string> connected_users(const std::string& dovecot_conf) {
  // With -1 doveadm prints a line per connection, so a user with three connections appears three
  // times, which connections_of relies on.
  auto result = run_command({"doveadm", "-c", dovecot_conf, "who", "-1"});
  std::vector<std::string> users;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string user;
    fields >> user;
    // Skips the heading line, whose first column is "username".
    if (!user.empty() && user != "username") users.push_back(user);
  }
  return users;
}

size_t connections_of(const std::string& dovecot_conf, const std::string& user) {
  // Dovecot lists user names in lower case.
  std::string lower = user;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t n = 0;
  for (const auto& u : connected_users(dovecot_conf)) n += (u == lower) ? 1 : 0;
  return n;
}

}  // namespace zelvo::test
