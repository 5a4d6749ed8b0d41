/*
 * Implements the fixture that gives a test its own mail user, account id and data directory. SetUp
 * creates these, and the other methods build on them: adapter() makes the object under test, while
 * direct() opens one separate session on first use and keeps it until TearDown. seed, run, search,
 * count and flags_of all go through that session, so they share its selected mailbox. cache_rows
 * and cached_uids open the account's cache by id and do not talk to the server.
 */
#include "support/mail_account.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "base/uuid.h"
#include "mail/cache/mail_cache.h"
#include "mail/imap/pool_connect.h"
#include "mail/imap/pool_registry.h"
#include "support/dovecot_env.h"

namespace zelvo::test {

namespace imap = platform::imap;

void MailAccount::SetUp() {
  trust_dovecot_ca();
  // mkdtemp replaces the X's in place, so this has to be a writable array.
  char pattern[] = "/tmp/zelvo-mailwrite.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  data_dir = pattern;
  setenv("XDG_DATA_HOME", data_dir.c_str(), 1);
  id = base::new_uuid_v4();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  user = own_user(std::string(info->test_suite_name()) + "-" + info->name());
}

// Closes the direct session and the account's pool before deleting the data directory. The
// error_code keeps a failed deletion from throwing.
void MailAccount::TearDown() {
  direct_.reset();
  mail::close_pool(id);
  std::error_code ec;
  std::filesystem::remove_all(data_dir, ec);
}

mail::ImapAdapter MailAccount::adapter(uint16_t port) const {
  return mail::ImapAdapter(dovecot_account(id, user, port == 0 ? dovecot_port() : port));
}

imap::Session& MailAccount::direct() {
  if (!direct_) {
    auto session = mail::imap_connect_login(dovecot_params(user, dovecot_port()));
    if (!session.ok()) {
      ADD_FAILURE() << session.error().text;
      // The method returns a reference, so without a session there is nothing to return and the
      // whole test process stops.
      std::abort();
    }
    direct_ = std::move(*session);
  }
  return *direct_;
}

uint32_t MailAccount::seed(const std::string& mailbox, const std::string& subject,
                           const std::string& flag_group) {
  // The subject goes in unescaped and must not contain line breaks. Seeding the same subject twice
  // in one test also repeats the Message-ID.
  std::string message =
      "From: Seeder <seed@example.com>\r\nTo: user@example.com\r\nSubject: " + subject +
      "\r\nMessage-ID: <" + subject + "." + id + "@example.com>\r\n\r\nbody of " + subject + "\r\n";
  auto appended = direct().append(mailbox, flag_group, "", message);
  EXPECT_TRUE(appended.ok()) << (appended.ok() ? "" : appended.error().text());
  if (!appended.ok() || !appended->completion.code || appended->completion.code->args.size() < 2) {
    ADD_FAILURE() << "no APPENDUID";
    return 0;
  }
  // APPENDUID carries the UIDVALIDITY and then the UID: "[APPENDUID 7 42]" gives 42. The 0
  // returned on failure is not a valid UID.
  return static_cast<uint32_t>(appended->completion.code->args[1].number);
}

// A failed ASSERT leaves only this method; the calling test carries on unless it checks for the
// failure.
void MailAccount::run(const std::string& command) {
  auto r = direct().run(command);
  ASSERT_TRUE(r.ok()) << command << ": " << r.error().text();
}

// Leaves `mailbox` selected on the direct session, which later run() calls then act on. An empty
// result means no match or a failure, and a failure is also reported to the test.
std::vector<uint32_t> MailAccount::search(const std::string& mailbox, const std::string& criteria) {
  std::vector<uint32_t> uids;
  auto selected = direct().select(mailbox);
  if (!selected.ok()) {
    ADD_FAILURE() << "SELECT " << mailbox << ": " << selected.error().text();
    return uids;
  }
  auto r = direct().run("UID SEARCH " + criteria);
  if (!r.ok()) {
    ADD_FAILURE() << "UID SEARCH " << criteria << ": " << r.error().text();
    return uids;
  }
  // Numbers from several SEARCH responses are joined in the order received; values that are not
  // numbers are skipped.
  for (const auto& response : r->untagged) {
    if (!response.is("SEARCH")) continue;
    for (const auto& value : response.data) {
      if (value.is_number()) uids.push_back(static_cast<uint32_t>(value.number));
    }
  }
  return uids;
}

size_t MailAccount::count(const std::string& mailbox, const std::string& subject) {
  return search(mailbox, "HEADER SUBJECT \"" + subject + "\"").size();
}

// A UID that is not in the mailbox gives an empty list without failing the test, since the server
// still answers OK.
std::vector<std::string> MailAccount::flags_of(const std::string& mailbox, uint32_t uid) {
  std::vector<std::string> flags;
  EXPECT_TRUE(direct().select(mailbox).ok());
  auto r = direct().run("UID FETCH " + std::to_string(uid) + " FLAGS");
  if (!r.ok()) {
    ADD_FAILURE() << r.error().text();
    return flags;
  }
  for (const auto& response : r->untagged) {
    if (const imap::Value* list = imap::fetch_item(response, "FLAGS")) {
      for (const auto& flag : list->items) flags.push_back(flag.text);
    }
  }
  return flags;
}

void MailAccount::cache_rows(const std::string& mailbox, const std::vector<uint32_t>& uids) {
  auto cache = mail::MailCache::open(id);
  ASSERT_TRUE(cache.has_value());
  std::vector<records::MessageSummary> rows;
  for (uint32_t uid : uids) {
    records::MessageSummary s;
    s.uid = std::to_string(uid);
    s.mailbox = mailbox;
    s.subject = "cached " + s.uid;
    rows.push_back(s);
  }
  cache->upsert_summaries(mailbox, rows);
}

std::vector<std::string> MailAccount::cached_uids(const std::string& mailbox) {
  std::vector<std::string> uids;
  auto cache = mail::MailCache::open(id);
  if (!cache) return uids;
  for (const auto& s : cache->read_newest(mailbox, 1000)) uids.push_back(s.uid);
  // Sorts as text, so "10" comes before "9"; expected lists must be in that order too.
  std::sort(uids.begin(), uids.end());
  return uids;
}

std::string text_of(uint32_t uid) {
  return std::to_string(uid);
}

// Keeps the given order: {9, 10} becomes {"9", "10"}, which cached_uids would return the other way
// round.
std::vector<std::string> texts_of(const std::vector<uint32_t>& uids) {
  std::vector<std::string> out;
  for (uint32_t uid : uids) out.push_back(text_of(uid));
  return out;
}

}  // namespace zelvo::test
