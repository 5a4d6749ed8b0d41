// The link to the server cut at each step of a move, a delete and an append: the operation is
// retried on a fresh session, and afterwards every message exists at least once across source
// and target, never fewer. A copy the server confirmed before the cut is not made twice.
#include <gtest/gtest.h>

#include <functional>

#include "mail/imap/adapter_append.h"
#include "mail/imap/adapter_flags.h"
#include "platform/imap/session.h"
#include "support/dovecot_env.h"
#include "support/mail_account.h"
#include "support/tcp_relay.h"

namespace zelvo::test {
namespace {

namespace imap = platform::imap;
using Side = TcpRelay::Side;

struct Cut {
  const char* step;
  Side side;
  int turn;
  size_t pass;
  size_t copies;  // how many copies of each message the target holds afterwards
};

class LinkCuts : public MailAccount {
 protected:
  // One idle session in the pool, so that the operation's turns are counted from its first
  // command.
  void warm(const mail::ImapAdapter& a) {
    ASSERT_TRUE(a.run_with_retry([](imap::Session& s) { return s.noop(); }).ok());
  }

  // Runs `operation` with the link cut at `cut`, then checks the three messages.
  void check(const Cut& cut, const std::string& source, const std::string& target,
             const std::function<Status(const mail::ImapAdapter&, const std::vector<std::string>&)>&
                 operation) {
    SCOPED_TRACE(cut.step);
    const std::string tag = std::string(cut.step);
    std::vector<std::string> subjects = {tag + " 1", tag + " 2", tag + " 3"};
    std::vector<uint32_t> uids;
    for (const auto& subject : subjects) uids.push_back(seed(source, subject, "(\\Seen)"));

    auto a = adapter(relay.port());
    warm(a);
    relay.arm(cut.side, cut.turn, cut.pass);
    Status r = operation(a, texts_of(uids));
    EXPECT_TRUE(relay.fired());
    ASSERT_TRUE(r.ok()) << r.error();
    for (const auto& subject : subjects) {
      EXPECT_EQ(count(source, subject), 0u) << subject;
      EXPECT_EQ(count(target, subject), cut.copies) << subject;
    }
  }

  TcpRelay relay{dovecot_port()};
};

TEST_F(LinkCuts, MoveLosesNothingWhereverTheLinkBreaks) {
  run("CREATE Target");
  // Turns on a pooled session: SELECT, UID COPY, UID STORE, CAPABILITY, UID EXPUNGE.
  const Cut cuts[] = {
      {"move before COPY", Side::Client, 2, 0, 1},
      {"move COPY done, answer lost", Side::Server, 2, 0, 2},
      {"move after COPY", Side::Client, 3, 0, 1},
      {"move STORE done, answer lost", Side::Server, 3, 0, 1},
      {"move after STORE", Side::Client, 4, 0, 1},
      {"move EXPUNGE done, answer lost", Side::Server, 5, 0, 1},
  };
  for (const auto& cut : cuts) {
    check(cut, "INBOX", "Target", [](const mail::ImapAdapter& a, const auto& uids) {
      return mail::move_messages_batch(a, "INBOX", uids, "Target");
    });
  }
}

TEST_F(LinkCuts, DeleteLosesNothingWhereverTheLinkBreaks) {
  // Turns: LIST (the trash lookup), then SELECT, UID COPY, UID STORE, CAPABILITY, UID EXPUNGE.
  const Cut cuts[] = {
      {"delete during the trash lookup", Side::Client, 1, 0, 1},
      {"delete before COPY", Side::Client, 3, 0, 1},
      {"delete COPY done, answer lost", Side::Server, 3, 0, 2},
      {"delete after COPY", Side::Client, 4, 0, 1},
      {"delete after STORE", Side::Client, 5, 0, 1},
      {"delete EXPUNGE done, answer lost", Side::Server, 6, 0, 1},
  };
  for (const auto& cut : cuts) {
    check(cut, "INBOX", "Trash", [](const mail::ImapAdapter& a, const auto& uids) {
      return mail::delete_messages_batch(a, "INBOX", uids);
    });
  }
}

TEST_F(LinkCuts, AppendStoresTheMessageAtLeastOnce) {
  // Turns: the APPEND line, the server's continuation, the message, the completion.
  const Cut cuts[] = {
      {"append before the command", Side::Client, 1, 0, 1},
      {"append continuation lost", Side::Server, 1, 0, 1},
      {"append during the message", Side::Client, 2, 40, 1},
      {"append done, answer lost", Side::Server, 2, 0, 2},
  };
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.step);
    auto a = adapter(relay.port());
    warm(a);
    relay.arm(cut.side, cut.turn, cut.pass);
    const std::string subject = cut.step;
    Status r = mail::append_message(a, "INBOX",
                                    "Date: Tue, 5 Mar 2024 09:07:03 +0100\r\nSubject: " + subject +
                                        "\r\n\r\n" + std::string(2000, 'x') + "\r\n",
                                    {"Seen"});
    EXPECT_TRUE(relay.fired());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(count("INBOX", subject), cut.copies);
  }
}

TEST_F(LinkCuts, ABatchIsOneCopyOneStoreAndOneExpunge) {
  run("CREATE Bulk");
  std::vector<uint32_t> uids;
  for (int i = 0; i < 50; ++i) uids.push_back(seed("INBOX", "bulk " + std::to_string(i)));
  auto a = adapter(relay.port());
  warm(a);
  relay.arm(Side::Client, 0);
  ASSERT_TRUE(mail::move_messages_batch(a, "INBOX", texts_of(uids), "Bulk").ok());
  EXPECT_EQ(relay.turns(Side::Client), 5) << "SELECT, UID COPY, UID STORE, CAPABILITY, UID EXPUNGE";
  EXPECT_EQ(search("Bulk", "ALL").size(), 50u);
  EXPECT_TRUE(search("INBOX", "ALL").empty());
}

}  // namespace
}  // namespace zelvo::test
