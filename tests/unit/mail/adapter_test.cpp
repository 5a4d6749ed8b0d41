// The adapter frame without a server: settings taken from the account, the broken-session
// verdicts and the trace log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "mail/imap/adapter.h"
#include "mail/imap/log.h"

namespace zelvo::mail {
namespace {

namespace imap = platform::imap;
using imap::ErrorKind;

// Only the id and the login are filled in. Hosts and ports are left alone so that the tests can
// tell defaults from values they set themselves.
records::AccountConfig account() {
  records::AccountConfig a;
  a.id = "0b5a6c2e-1111-4222-8333-944445555666";
  a.username = "alice";
  a.password = "secret";
  return a;
}

TEST(ImapAdapter, TakesItsSettingsFromTheAccount) {
  auto a = account();
  a.imap_host = "imap.example.com";
  a.smtp_host = "smtp.example.com";
  a.imap_tls = false;
  mail::ImapAdapter adapter(a);
  EXPECT_EQ(adapter.id(), a.id);
  EXPECT_EQ(adapter.imap_host(), "imap.example.com");
  EXPECT_EQ(adapter.smtp_host(), "smtp.example.com");
  // No port was set, so these are the defaults. Turning imap_tls off does not move the IMAP
  // default away from 993.
  EXPECT_EQ(adapter.imap_port(), 993);
  EXPECT_EQ(adapter.smtp_port(), 587);
  // The account names no separate login for SMTP, so the one login serves both protocols.
  EXPECT_EQ(adapter.smtp_username(), "alice");
  EXPECT_EQ(adapter.smtp_password(), "secret");
  mail::ImapConnParams p = adapter.conn_params();
  EXPECT_EQ(p.host, "imap.example.com");
  EXPECT_EQ(p.port, 993);
  EXPECT_EQ(p.username, "alice");
  EXPECT_EQ(p.password, "secret");
  EXPECT_FALSE(p.max_sessions.has_value());

  // A port that is set is taken as it is, even 0, which must come back as 0 and not be read as
  // "use the default".
  for (uint16_t port : {143, 0}) {
    auto b = account();
    b.imap_port = port;
    b.smtp_port = port;
    ImapAdapter explicit_port(b);
    EXPECT_EQ(explicit_port.imap_port(), port);
    EXPECT_EQ(explicit_port.smtp_port(), port);
    EXPECT_EQ(explicit_port.imap_host(), "");
  }
}

TEST(IsSessionBroken, FollowsTheErrorKindAndTheBadText) {
  struct Row {
    ErrorKind kind;
    std::string detail;
    bool broken;
  };
  // The kind alone decides, except for Bad, where the text is searched without regard to case. The
  // NO row contains "syntax error" and still counts as intact, because its text is not consulted.
  // "syntaxerror" shows that the phrase must match with its space.
  const std::vector<Row> rows = {
      {ErrorKind::Io, "Connection reset by peer", true},
      {ErrorKind::ConnectionLost, "", true},
      {ErrorKind::Parse, "expected ')' at offset 3", true},
      {ErrorKind::Timeout, "timed out", true},
      {ErrorKind::Interrupted, "interrupted", true},
      {ErrorKind::No, "Mailbox doesn't exist: syntax error", false},
      {ErrorKind::Validate, "mailbox name holds a line feed", false},
      {ErrorKind::AppendRefused, "", false},
      {ErrorKind::Bad, "No mailbox selected", false},
      {ErrorKind::Bad, "Invalid arguments", false},
      {ErrorKind::Bad, "SYNTAX ERROR in command", true},
      {ErrorKind::Bad, "Error in IMAP command FOO: Unknown command.", true},
      {ErrorKind::Bad, "Could Not Parse command", true},
      {ErrorKind::Bad, "failed to parse command line", true},
      {ErrorKind::Bad, "syntaxerror", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(mail::is_session_broken(imap::Error{row.kind, row.detail}), row.broken)
        << imap::Error{row.kind, row.detail}.text();
  }
}

// Points the log at a folder of this process by way of TMPDIR, which the log path follows.
class TraceLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Worked out before TMPDIR is changed, because temp_directory_path reads that variable itself.
    // The process id keeps test programs running side by side apart.
    dir = std::filesystem::temp_directory_path() / ("zelvo-imap-log-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    setenv("TMPDIR", dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    // Makes sure that entries of dir can be removed. The log folder that a test leaves without
    // write permission is empty by then, so removing it needs write access only to dir.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir);
  }
  std::string contents() {
    std::ifstream in(imap_log_path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir;
};

TEST_F(TraceLog, AppendsTimedLinesToAPrivateFile) {
  EXPECT_EQ(mail::imap_log_path(),
            dir / ("zelvo-all-logs-" + std::to_string(::geteuid())) / "zelvo-all-imap.log");
  mail::imap_log("[ephemeral_append] host:993 mailbox=INBOX: OK");
  imap_log("second line");
  std::string text = contents();
  // regex_match has to cover the whole text, so the file holds exactly these two lines in this
  // order: the second call appended and did not overwrite. Each stamp is hours, minutes, seconds
  // and three digits of milliseconds.
  EXPECT_TRUE(std::regex_match(text, std::regex("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] "
                                                "\\[ephemeral_append\\] host:993 mailbox=INBOX: "
                                                "OK\n\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] second "
                                                "line\n")))
      << text;
  struct stat st {};
  ASSERT_EQ(::stat(mail::imap_log_path().c_str(), &st), 0);
  // The mask removes the file type from st_mode; what remains must be read and write for the owner
  // and nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TraceLog, NeverFollowsALinkAndIgnoresFailures) {
  std::filesystem::path target = dir / "elsewhere";
  std::ofstream(target) << "";
  // Nothing has been logged yet in this test, so the folder must be made by hand before the link
  // can be placed in it.
  std::filesystem::create_directories(imap_log_path().parent_path());
  std::filesystem::create_symlink(target, mail::imap_log_path());
  mail::imap_log("must not land in the link's target");
  EXPECT_EQ(std::filesystem::file_size(target), 0u);

  // The link goes first: once the folder has lost its write permission, an ordinary user could no
  // longer remove it.
  std::filesystem::remove(imap_log_path());
  // Read and search stay allowed, so the path can still be looked up, but no new file can be
  // created in it.
  std::filesystem::permissions(
      imap_log_path().parent_path(),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  imap_log("the directory is not writable");  // nothing happens, nothing breaks
  // Root is not held back by permission bits and may well create the file, so its absence is
  // checked only for other users.
  if (::geteuid() != 0) {
    EXPECT_FALSE(std::filesystem::exists(imap_log_path()));
  }
}

}  // namespace
}  // namespace zelvo::mail
