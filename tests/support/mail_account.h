// A Dovecot user of the test's own with a fresh data directory (so the account's mail cache starts
// empty), an adapter for it, and a second connection straight to the server through which a test
// seeds mail and looks at the result behind the adapter's back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mail/imap/adapter.h"
#include "platform/imap/session.h"
#include "records/mail_records.h"

namespace zelvo::test {

class MailAccount : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The adapter of this account, reaching the server at `port` (0: the server itself).
  mail::ImapAdapter adapter(uint16_t port = 0) const;

  // A logged-in session of the same user, not from the pool.
  platform::imap::Session& direct();

  // Appends a small message with this subject (and flag group, e.g. "(\\Seen)"); its UID.
  uint32_t seed(const std::string& mailbox, const std::string& subject,
                const std::string& flag_group = "");
  // UID SEARCH in the mailbox (selected afresh).
  std::vector<uint32_t> search(const std::string& mailbox, const std::string& criteria);
  // How many messages of the mailbox carry exactly this subject.
  size_t count(const std::string& mailbox, const std::string& subject);
  // The flags of one message, as the server sends them.
  std::vector<std::string> flags_of(const std::string& mailbox, uint32_t uid);
  // Runs a command on the direct session and fails the test when it fails.
  void run(const std::string& command);

  // Puts cache rows for these UIDs of the mailbox into the account's cache.
  void cache_rows(const std::string& mailbox, const std::vector<uint32_t>& uids);
  std::vector<std::string> cached_uids(const std::string& mailbox);

  std::string id;    // a UUID, so that the account has a cache file
  std::string user;  // a Dovecot user of this test alone
  std::string data_dir;

 private:
  std::unique_ptr<platform::imap::Session> direct_;
};

std::string text_of(uint32_t uid);
std::vector<std::string> texts_of(const std::vector<uint32_t>& uids);

}  // namespace zelvo::test
