// The read path against the Dovecot peer: an account of the test's own (a fresh UUID, a Dovecot
// user no other test uses, a data directory of its own for the cache), and helpers that seed its
// mailboxes through APPEND on a pooled session.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "mail/cache/mail_cache.h"
#include "mail/imap/adapter.h"
#include "mail/imap/pool_registry.h"
#include "support/dovecot_env.h"
#include "unit/mail/cache_env.h"

namespace zelvo::test {

// A plain message whose headers are given whole ("Subject: x\nFrom: a@b"), LF turned into CR LF.
inline std::string message(const std::string& headers, const std::string& body = "body\n") {
  std::string text = headers + "\n\n" + body;
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// Message number n of a seeded mailbox: its subject names n.
inline std::string numbered_message(int n) {
  return message(
      fmt::format("From: Sender {0} <sender{0}@example.com>\nTo: rcpt@example.org\n"
                  "Subject: Message {0}\nDate: Mon, 7 Oct 2024 10:00:00 +0200",
                  n));
}

class MailPeerTest : public CacheDirTest {
 protected:
  void SetUp() override {
    CacheDirTest::SetUp();
    trust_dovecot_ca();
  }
  void TearDown() override {
    mail::close_pool(account_id);
    CacheDirTest::TearDown();
  }

  // The account of user `user` (a name unique to the test) on `port`.
  mail::ImapAdapter adapter(const std::string& user, std::optional<uint16_t> port = {},
                            const std::string& password = "") {
    auto config = dovecot_account(account_id, user, port.value_or(dovecot_port()));
    if (!password.empty()) config.password = password;
    return mail::ImapAdapter(config);
  }

  void append(const mail::ImapAdapter& a, const std::string& mailbox,
              const std::vector<std::string>& messages, const std::string& flags = "") {
    auto guard = a.acquire_session();
    ASSERT_TRUE(guard.ok()) << guard.error();
    for (const auto& m : messages) {
      auto r = guard->session().append(mailbox, flags, "", m);
      ASSERT_TRUE(r.ok()) << r.error().text();
    }
  }

  void create(const mail::ImapAdapter& a, const std::string& mailbox) {
    auto guard = a.acquire_session();
    ASSERT_TRUE(guard.ok()) << guard.error();
    auto r = guard->session().create(mailbox);
    ASSERT_TRUE(r.ok()) << r.error().text();
  }

  // Dovecot ends a session whose selected mailbox is deleted, so the session is not reused.
  void remove(const mail::ImapAdapter& a, const std::string& mailbox) {
    auto guard = a.acquire_session();
    ASSERT_TRUE(guard.ok()) << guard.error();
    guard->discard();
    auto r = guard->session().remove(mailbox);
    ASSERT_TRUE(r.ok()) << r.error().text();
  }

  // One value of the cache, read with `sql` (one row, one column).
  int64_t cache_count(const std::string& sql) {
    auto cache = mail::MailCache::open(account_id);
    EXPECT_TRUE(cache.has_value());
    auto stmt = cache->db().prepare(sql);
    EXPECT_TRUE(stmt.ok()) << sql;
    auto row = stmt->step();
    EXPECT_TRUE(row.ok() && *row) << sql;
    return stmt->column_int(0);
  }

  const std::string account_id = base::new_uuid_v4();
};

inline std::vector<std::string> uids_of(const std::vector<records::MessageSummary>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.uid);
  return out;
}

inline std::vector<std::string> subjects_of(const std::vector<records::MessageSummary>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.subject);
  return out;
}

}  // namespace zelvo::test
