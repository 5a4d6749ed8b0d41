// IDLE against the real Dovecot: a session waiting in IDLE hears of a message appended on another.
#include <gtest/gtest.h>

#include <chrono>

#include "mail/imap/pool_connect.h"
#include "support/dovecot_env.h"

namespace zelvo::mail {
namespace {

using namespace std::chrono_literals;
namespace imap = platform::imap;

TEST(Idle, ReportsAnAppendMadeOnAnotherSession) {
  test::trust_dovecot_ca();
  auto params = test::dovecot_params(test::own_user("idle"), test::dovecot_port());
  auto watcher = imap_connect_login(params);
  auto writer = imap_connect_login(params);
  ASSERT_TRUE(watcher.ok()) << watcher.error().text;
  ASSERT_TRUE(writer.ok()) << writer.error().text;

  auto before = (*watcher)->select("INBOX");
  ASSERT_TRUE(before.ok());
  ASSERT_TRUE((*watcher)->idle_start().ok());

  // Nothing happens: the wait ends at its limit and IDLE goes on.
  auto quiet = (*watcher)->idle_wait(platform::net::Clock::now() + 200ms);
  ASSERT_TRUE(quiet.ok());
  EXPECT_EQ(quiet->reason, imap::IdleWake::Reason::TimedOut);

  std::string message = "From: a@example.com\r\nSubject: idle\r\n\r\nhello\r\n";
  auto appended = (*writer)->append("INBOX", "(\\Seen)", "", message);
  ASSERT_TRUE(appended.ok()) << appended.error().text();

  auto wake = (*watcher)->idle_wait(platform::net::Clock::now() + 30s);
  ASSERT_TRUE(wake.ok()) << wake.error().text();
  EXPECT_EQ(wake->reason, imap::IdleWake::Reason::NewData);
  ASSERT_FALSE(wake->responses.empty());
  const imap::Response& exists = wake->responses.back();
  EXPECT_TRUE(exists.is("EXISTS"));
  EXPECT_EQ(exists.number, before->exists + 1);

  ASSERT_TRUE((*watcher)->idle_done().ok());
  auto after = (*watcher)->examine("INBOX");
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after->exists, before->exists + 1);
}

}  // namespace
}  // namespace zelvo::mail
