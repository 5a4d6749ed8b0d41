// The dovecot peer answers IMAP over implicit TLS verified against the test CA, with the users,
// folders, limits, wire log and restart that the IMAP tests rely on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/own_peer.h"
#include "support/peers.h"
#include "support/rawlog.h"
#include "tls_client.h"

namespace zelvo::test {
namespace {

// One IMAP session; commands are tagged t1, t2, ...
class Imap {
 public:
  // Connects and reads the greeting; the test fails when either fails.
  Imap(int port, const std::string& ca_file) {
    std::string error;
    // The server's certificate is checked for the name "localhost" against the given CA file.
    tls_ = TlsClient::connect(port, "localhost", ca_file, &error);
    // A constructor can't return a result, so the failure is recorded and tls_ stays null, which
    // connected() reports.
    if (tls_ == nullptr) {
      ADD_FAILURE() << "IMAP connection: " << error;
      return;
    }
    // The server speaks first. Left unread, the greeting would turn up among the lines of the
    // first command.
    greeting_ = tls_->read_line().value_or("");
  }

  bool connected() const { return tls_ != nullptr; }
  const std::string& greeting() const { return greeting_; }

  // Sends one command; returns every line up to and including the tagged answer (the last line).
  std::vector<std::string> command(const std::string& text) {
    std::vector<std::string> lines;
    // Failures return one empty line, not an empty vector, so callers can read back() without a
    // check.
    if (tls_ == nullptr) return {""};
    std::string tag = "t" + std::to_string(next_++);
    if (!tls_->write_line(tag + " " + text)) return {""};
    while (auto line = tls_->read_line()) {
      lines.push_back(*line);
      // The space after the tag keeps "t1" from matching an answer tagged "t10".
      if (line->rfind(tag + " ", 0) == 0) return lines;
    }
    lines.push_back("");  // the connection ended before the answer
    return lines;
  }

  // APPEND of MESSAGE to MAILBOX with a non-synchronizing literal; the tagged answer.
  std::string append(const std::string& mailbox, const std::string& message) {
    // Needs a connected session, since tls_ is used without a check. The tag comes from the same
    // counter as in command().
    std::string tag = "t" + std::to_string(next_++);
    // The "+" after the size (LITERAL+) lets the message follow at once, without waiting for the
    // server's go-ahead. The size counts the message's bytes and not the line end that closes the
    // command: the 40-byte message of the prefixed-user test is announced as {40+}.
    tls_->write_line(tag + " APPEND " + mailbox + " {" + std::to_string(message.size()) + "+}");
    tls_->write_line(message);
    while (auto line = tls_->read_line()) {
      if (line->rfind(tag + " ", 0) == 0) return *line;
    }
    return "";
  }

 private:
  std::unique_ptr<TlsClient> tls_;
  std::string greeting_;
  int next_ = 1;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  return all;
}

// Judges the last line, which is the tagged answer or an empty string after a lost connection. The
// vector must not be empty.
bool ok(const std::vector<std::string>& lines) {
  return lines.back().find(" OK") != std::string::npos;
}

class DovecotPeer : public ::testing::Test {
 protected:
  int port = std::stoi(peer_value("dovecot", "IMAP_PORT"));
  std::string ca = peer_value("dovecot", "CA_FILE");
};

TEST_F(DovecotPeer, LogsInOverVerifiedTlsWithSpecialUseFoldersAndIdle) {
  // These are names of peer values, looked up below, not the credentials themselves.
  for (auto [user, pass] : {std::pair{"USER1", "PASS1"}, std::pair{"USER2", "PASS2"}}) {
    Imap imap(port, ca);
    ASSERT_TRUE(imap.connected());
    EXPECT_EQ(imap.greeting().rfind("* OK", 0), 0u) << imap.greeting();
    auto login =
        imap.command("LOGIN " + peer_value("dovecot", user) + " " + peer_value("dovecot", pass));
    ASSERT_TRUE(ok(login)) << joined(login);
    // Asked after the login, because a server may announce more capabilities to a signed-in user
    // than in its greeting.
    auto capability = imap.command("CAPABILITY");
    for (const char* name : {" IDLE", " SPECIAL-USE", " UIDPLUS", " MOVE", " LITERAL+"}) {
      EXPECT_NE(joined(capability).find(name), std::string::npos) << name;
    }
    auto list = joined(imap.command("LIST \"\" \"*\""));
    for (const char* folder :
         {"(\\HasNoChildren \\Drafts) \"/\" Drafts", "(\\HasNoChildren \\Sent) \"/\" Sent",
          "(\\HasNoChildren \\Trash) \"/\" Trash", "(\\HasNoChildren \\Junk) \"/\" Junk",
          "\"/\" INBOX"}) {
      EXPECT_NE(list.find(folder), std::string::npos) << folder << " in\n" << list;
    }
    EXPECT_TRUE(ok(imap.command("LOGOUT")));
  }
}

TEST_F(DovecotPeer, RefusesAWrongPassword) {
  Imap imap(port, ca);
  auto login = imap.command("LOGIN " + peer_value("dovecot", "USER1") + " wrong-password");
  // A dropped connection would leave an empty last line, so this passes just for an explicit
  // refusal.
  EXPECT_NE(login.back().find(" NO "), std::string::npos) << joined(login);
}

TEST_F(DovecotPeer, FailsVerificationAgainstAnotherCa) {
  std::string error;
  // Uses a certificate that didn't sign the server's own. The error must mention the certificate,
  // so that an unreachable port doesn't pass as a failed verification.
  auto tls = TlsClient::connect(port, "localhost", peer_value("certs", "SELF_SIGNED_CERT"), &error);
  EXPECT_EQ(tls, nullptr);
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;
}

TEST_F(DovecotPeer, KeepsManySessionsOfOneUserOpen) {
  // Holding the sessions here keeps all 20 open together. Dovecot by default allows 10 connections
  // for one user from one address, so the peer needs a higher limit.
  std::vector<std::unique_ptr<Imap>> sessions;
  for (int i = 0; i < 20; ++i) {
    sessions.push_back(std::make_unique<Imap>(port, ca));
    auto login = sessions.back()->command("LOGIN " + peer_value("dovecot", "USER2") + " " +
                                          peer_value("dovecot", "PASS2"));
    ASSERT_TRUE(ok(login)) << "session " << i << ": " << joined(login);
    ASSERT_TRUE(ok(sessions.back()->command("SELECT INBOX"))) << "session " << i;
  }
}

TEST_F(DovecotPeer, GivesEachPrefixedUserMailboxesOfItsOwn) {
  // The process id makes the user names new for each run, so mail from an earlier run doesn't
  // upset the counts below.
  std::string prefix = peer_value("dovecot", "ANY_USER_PREFIX") + std::to_string(getpid());
  std::string pass = peer_value("dovecot", "ANY_USER_PASS");
  {
    Imap first(port, ca);
    ASSERT_TRUE(ok(first.command("LOGIN " + prefix + "-first " + pass)));
    std::string reply = first.append("INBOX", "Subject: mine\r\n\r\nonly for the first user");
    ASSERT_NE(reply.find(" OK"), std::string::npos) << reply;
    EXPECT_NE(joined(first.command("SELECT INBOX")).find("* 1 EXISTS"), std::string::npos);
  }
  Imap second(port, ca);
  ASSERT_TRUE(ok(second.command("LOGIN " + prefix + "-second " + pass)));
  // Selecting Sent succeeds for a user who has never signed in before, so the folder is there from
  // the first login.
  EXPECT_NE(joined(second.command("SELECT Sent")).find("* 0 EXISTS"), std::string::npos);
  EXPECT_NE(joined(second.command("SELECT INBOX")).find("* 0 EXISTS"), std::string::npos);

  Imap stranger(port, ca);
  // The password is right and the name contains the prefix, but not at its start, so the login
  // must fail.
  auto refused = stranger.command("LOGIN not-" + prefix + " " + pass);
  EXPECT_NE(refused.back().find(" NO "), std::string::npos) << joined(refused);
}

TEST_F(DovecotPeer, WritesTheWireOfTheRawUser) {
  // LOGIN takes tag t1, which makes NOOP t2. Another command before it would shift the number and
  // this marker with it.
  std::string marker = "t2 NOOP";
  {
    Imap imap(port, ca);
    ASSERT_TRUE(ok(imap.command("LOGIN " + peer_value("dovecot", "USER_RAW") + " " +
                                peer_value("dovecot", "PASS_RAW"))));
    ASSERT_TRUE(ok(imap.command("NOOP")));
    ASSERT_TRUE(ok(imap.command("LOGOUT")));
  }
  std::string dir = peer_value("dovecot", "RAWLOG_DIR");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The log may reach the disk after the session has ended, so it is polled for up to 10 seconds;
  // the check below reads it once more and decides.
  while (rawlog_client_wire(dir).find(marker) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(rawlog_client_wire(dir).find(marker), std::string::npos) << "in " << dir;
}

TEST(DovecotOwnPeer, ComesBackOnTheSamePortWithItsMail) {
  // Uses a server of its own, since stopping the shared one would break other tests that rely on
  // it.
  OwnPeer dovecot("dovecot", "dovecot-smoke-restart");
  ASSERT_TRUE(dovecot.start());
  int port = std::stoi(dovecot.value("IMAP_PORT"));
  std::string ca = dovecot.value("CA_FILE");
  std::string login = "LOGIN " + dovecot.value("USER1") + " " + dovecot.value("PASS1");
  {
    Imap imap(port, ca);
    ASSERT_TRUE(ok(imap.command(login)));
    std::string reply = imap.append("INBOX", "Subject: kept\r\n\r\nkept across a restart");
    ASSERT_NE(reply.find(" OK"), std::string::npos) << reply;
  }

  ASSERT_TRUE(dovecot.stop());
  std::string error;
  EXPECT_EQ(connect_local(port, &error), -1);
  // A refused connection shows that nothing listens on the port any more, as opposed to a server
  // that is slow to answer.
  EXPECT_NE(error.find("refused"), std::string::npos) << error;

  ASSERT_TRUE(dovecot.start());
  EXPECT_EQ(dovecot.value("IMAP_PORT"), std::to_string(port));
  Imap imap(port, ca);
  ASSERT_TRUE(ok(imap.command(login)));
  auto select = joined(imap.command("SELECT INBOX"));
  // Exactly one message: the mail stored before the stop is still there, and it was not
  // duplicated.
  EXPECT_NE(select.find("* 1 EXISTS"), std::string::npos) << select;
}

}  // namespace
}  // namespace zelvo::test
