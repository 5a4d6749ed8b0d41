// The program with standard accounts on Dovecot: two saved accounts are loaded, indexed one after
// the other and their INBOXes watched, and new mail reaches the page as imap_event; an account
// added from the page is indexed and watched, and once removed keeps no connection; the page loads
// the parts of its messages by attachment URL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/accounts_db.h"
#include "e2e/host/app_driver.h"
#include "support/dovecot_env.h"
#include "support/mail_seeding.h"
#include "support/rawlog.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// A file that cannot be opened gives an empty string, so a caller may poll for a log that does not
// exist yet.
std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The log's messages with their categories, without the times.
std::vector<std::string> log_lines(const fs::path& p) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(p));
  // The first 15 characters of a longer line are cut off; a line of 15 or fewer is kept whole.
  std::string line;
  while (std::getline(in, line)) lines.push_back(line.size() > 15 ? line.substr(15) : line);
  return lines;
}

// Compares whole lines, so a line that merely contains the text does not count.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs `fn` with the program's environment set in this process (for writing its accounts).
template <class F>
void with_env(const std::map<std::string, std::string>& env, F fn) {
  // The optional tells a variable that was unset from one that was set but empty, so each goes
  // back to exactly what it was.
  std::map<std::string, std::optional<std::string>> saved;
  for (const auto& [k, v] : env) {
    const char* old = std::getenv(k.c_str());
    // The old value is copied before setenv runs, because that call may invalidate the pointer
    // from getenv.
    saved[k] = old ? std::optional<std::string>(old) : std::nullopt;
    setenv(k.c_str(), v.c_str(), 1);
  }
  // A failed ASSERT inside a lambda passed as `fn` returns only from that lambda, so the
  // environment is still restored below.
  fn();
  for (const auto& [k, v] : saved) {
    if (v) {
      setenv(k.c_str(), v->c_str(), 1);
    } else {
      unsetenv(k.c_str());
    }
  }
}

// Gives each test its own home directory and the environment that points the program at it, along
// with helpers for filling a mailbox and for observing the page and the server.
class AccountsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    use_keyring_peer();
    trust_dovecot_ca();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test name and process id keep tests and parallel runs out of each other's directories.
    home_ =
        fs::temp_directory_path() / ("zelvo-accounts-e2e-" + name + "-" + std::to_string(getpid()));
    // Clears what an earlier run with the same process id may have left, so the program starts
    // without old accounts.
    fs::remove_all(home_);
    env_ = AppUnderTest::home_env(home_);
    // These two entries come after home_env, whose result replaces the whole map.
    env_["DBUS_SESSION_BUS_ADDRESS"] = peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS");
    env_["SSL_CERT_FILE"] = peer_value("dovecot", "CA_FILE");
  }
  void TearDown() override { fs::remove_all(home_); }

  // The name and the address built here reappear in the program's log lines, which the first test
  // compares word for word.
  static records::AccountConfig account(const std::string& id, const std::string& name,
                                        const std::string& user) {
    records::AccountConfig c = dovecot_account(id, user, dovecot_port());
    c.name = name;
    c.email = user + "@example.org";
    return c;
  }

  // Returns void because ASSERT macros need that; a failure here ends only this helper, not the
  // calling test.
  static void seed(const std::string& user, size_t count) {
    auto session = open_session(dovecot_params(user, dovecot_port()));
    ASSERT_NE(session, nullptr);
    std::vector<std::string> messages;
    for (size_t i = 0; i < count; ++i)
      messages.push_back(small_message("seed " + std::to_string(i)));
    ASSERT_TRUE(append_together(*session, "INBOX", messages).ok());
  }

  // Whether the page has received an imap_event that `condition` (JavaScript over `m`, the
  // parsed message) accepts.
  static bool page_heard(AppUnderTest& app, const std::string& condition,
                         std::chrono::milliseconds timeout = 30s) {
    // `condition` is pasted into the script as an expression, so it must be valid JavaScript on
    // its own. The search covers the events recorded so far, so one that arrived before this call
    // counts too. Payloads are parsed only after the event name matches.
    return app.wait_true("main",
                         "return window.__probe.events.some((e) => { if (e.event !== "
                         "'imap_event') return false; const m = JSON.parse(e.payload); return " +
                             condition + "; })",
                         timeout);
  }

  // Asks the mail server rather than the program, so the count does not depend on what the program
  // reports about itself.
  size_t connections(const std::string& user) {
    return connections_of(peer_value("dovecot", "CONF"), user);
  }

  fs::path home_;
  // Used both for starting the program and, through with_env, for writing accounts from the test
  // process; both must see the same values to share one accounts database.
  std::map<std::string, std::string> env_;
};

// The mailboxes are filled and the accounts saved before the program starts, so it meets them as
// existing state. The test then waits for the log to settle, checks the order of its lines, and
// finally delivers new mail to one account. The mailboxes get different sizes, 2 and 3, so each
// account's count is recognisable in the log.
TEST_F(AccountsE2e, TwoSavedAccountsAreIndexedOneAfterTheOtherAndTheirInboxesWatched) {
  const std::string user_a = own_user("e2e-saved-a");
  const std::string user_b = own_user("e2e-saved-b");
  seed(user_a, 2);
  seed(user_b, 3);
  const std::string rawlog_b = start_user_rawlog(user_b);
  const std::string id_a = "0a8e5f52-5f0e-4c6b-9d3a-7b1c2d3e4f50";
  const std::string id_b = "1b9f6063-6a1f-4d7c-8e4b-8c2d3e4f5a61";
  // open_accounts_db takes no path, so the environment has to lead it to the test's home
  // directory.
  with_env(env_, [&] {
    auto db = core::open_accounts_db();
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(core::save_account_config(*db, account(id_a, "Alpha", user_a)).ok());
    ASSERT_TRUE(core::save_account_config(*db, account(id_b, "Beta", user_b)).ok());
  });

  AppOptions options;
  options.home = home_;
  options.env = env_;
  AppUnderTest app(options);
  const fs::path log =
      home_ / "tmp" / ("zelvo-all-logs-" + std::to_string(::geteuid())) / "zelvo-all-ostrane.log";
  std::vector<std::string> lines;
  // Polls for up to about 30 seconds (300 rounds of 100 ms). Running out of rounds is no failure
  // in itself; the checks below then fail and print the log.
  for (int i = 0; i < 300; ++i) {
    lines = log_lines(log);
    if (has_line(lines, "[BRIDGE] IDLE on INBOX for Alpha") &&
        has_line(lines, "[BRIDGE] IDLE on INBOX for Beta")) {
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  // at() throws on a log with fewer than two lines, which ends the test as a failure instead of
  // reading past the vector.
  EXPECT_EQ(lines.at(1), "[BRIDGE] Loaded 2 saved accounts") << read_file(log);
  EXPECT_TRUE(has_line(lines, "[BRIDGE]   Restoring: Alpha (" + user_a + "@example.org)"));
  EXPECT_TRUE(has_line(lines, "[BRIDGE]   Restoring: Beta (" + user_b + "@example.org)"));
  // One account at a time: each one's IDLE line comes right after its own Indexed line.
  for (const auto& [name, count] : {std::pair<std::string, int>{"Alpha", 2}, {"Beta", 3}}) {
    // For Alpha this looks for "[BRIDGE] Indexed 2 messages for Alpha".
    auto indexed = std::find(lines.begin(), lines.end(),
                             "[BRIDGE] Indexed " + std::to_string(count) + " messages for " + name);
    ASSERT_NE(indexed, lines.end()) << read_file(log);
    // Guards the dereference below when the Indexed line is the last one in the log.
    ASSERT_NE(indexed + 1, lines.end());
    EXPECT_EQ(*(indexed + 1), "[BRIDGE] IDLE on INBOX for " + name);
  }

  // Both INBOXes are watched: each user holds a connection, and new mail reaches the page.
  ASSERT_TRUE(page_heard(
      app, "m.type === 'connection_state' && m.healthy && m.account_id === '" + id_a + "'"));
  ASSERT_TRUE(page_heard(
      app, "m.type === 'connection_state' && m.healthy && m.account_id === '" + id_b + "'"));
  // At least one, since the test does not fix how many connections the program opens for an
  // account.
  EXPECT_GE(connections(user_a), 1u);
  EXPECT_GE(connections(user_b), 1u);
  // Waits until the server-side log shows IDLE on INBOX, so that the next message arrives while
  // the mailbox is being watched.
  ASSERT_TRUE(wait_for_idling(rawlog_b, "INBOX", 1));
  seed(user_b, 1);
  // The mailbox now holds 3 + 1 = 4 messages, but the event must count only the one that is new.
  EXPECT_TRUE(page_heard(app, "m.type === 'new_mail' && m.account_id === '" + id_b +
                                  "' && m.mailbox === 'INBOX' && m.count === 1"));
}

// Follows one account through its whole life: added by a page command, watched, listed, then
// removed. After the removal its connections, its cache file and its place in the account lookup
// must all be gone.
TEST_F(AccountsE2e, AnAccountAddedFromThePageIsWatchedAndRemovedWithoutATrace) {
  const std::string user = own_user("e2e-added");
  seed(user, 1);
  const std::string rawlog = start_user_rawlog(user);
  AppOptions options;
  options.home = home_;
  options.env = env_;
  AppUnderTest app(options);

  // The config carries no id; the one in the reply identifies the account in every later call and
  // event.
  json config = {{"name", "Added"},          {"email", user + "@example.org"},
                 {"imap_host", "127.0.0.1"}, {"imap_port", dovecot_port()},
                 {"username", user},         {"password", peer_value("dovecot", "ANY_USER_PASS")}};
  json added = app.invoke("main", "imap_add_account", {{"config", config}});
  ASSERT_EQ(added["ok"], true) << added;
  const std::string id = added["value"]["id"];
  ASSERT_TRUE(page_heard(app,
                         "m.type === 'connection_state' && m.healthy && m.mailbox === "
                         "'INBOX' && m.account_id === '" +
                             id + "'"));
  // As with the saved accounts, mail is appended only once IDLE is seen on the server side.
  ASSERT_TRUE(wait_for_idling(rawlog, "INBOX", 1));
  {
    // The block ends this session variable's scope well before the same user's connections are
    // counted below.
    auto session = open_session(dovecot_params(user, dovecot_port()));
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(append_together(*session, "INBOX",
                                {small_message("a"), small_message("b"), small_message("c")})
                    .ok());
  }
  // One event must report all three messages; three events with a count of 1 each would not
  // satisfy this.
  EXPECT_TRUE(page_heard(app, "m.type === 'new_mail' && m.account_id === '" + id +
                                  "' && m.mailbox === 'INBOX' && m.count === 3"));

  // The mail commands reach the account's IMAP backend.
  json messages =
      app.invoke("main", "imap_list_messages", {{"accountId", id}, {"mailbox", "INBOX"}});
  ASSERT_EQ(messages["ok"], true) << messages;
  // One seeded message plus the three appended ones.
  EXPECT_EQ(messages["value"].size(), 4u);
  // The newest message comes first: four messages in a new mailbox have UIDs 1 to 4. The UID is
  // compared as text because the summary carries it as a string.
  EXPECT_EQ(messages["value"][0]["uid"], "4");
  EXPECT_EQ(app.invoke("main", "imap_get_hierarchy_delimiter", {{"accountId", id}})["value"], "/");

  json listed = app.invoke("main", "imap_list_accounts");
  ASSERT_EQ(listed["ok"], true);
  // The home directory started out empty, so the added account must be the only one.
  ASSERT_EQ(listed["value"].size(), 1u);
  EXPECT_EQ(listed["value"][0]["id"], id);

  EXPECT_EQ(app.invoke("main", "imap_remove_account", {{"accountId", id}})["value"], nullptr);
  bool gone = false;
  // Connections may close a little after the command has replied, so the count is polled for up to
  // about 10 seconds.
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = connections(user) == 0;
    if (!gone) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(gone) << connections(user) << " connections left";
  // The cache database is named after the account id, and removing the account must delete it.
  EXPECT_FALSE(fs::exists(home_ / "data" / "zelvo" / "imap-cache" / (id + ".db")));
  EXPECT_EQ(app.invoke("main", "imap_list_messages", {{"accountId", id}, {"mailbox", "INBOX"}}),
            json({{"ok", false}, {"error", "account not found"}}));
  // Leaving the key out is reported as an argument error, distinct from the unknown-account error
  // above.
  EXPECT_EQ(app.invoke("main", "imap_list_messages", {{"mailbox", "INBOX"}})["error"],
            "invalid args `accountId` for command `imap_list_messages`: command "
            "imap_list_messages missing required key accountId");
}

// A message with a 4-byte PNG part (2) and an HTML part (3) whose script would tell the page.
constexpr const char* kWithParts =
    "From: a@example.org\r\n"
    "Subject: parts\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
    "\r\n"
    "--b\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "see attached\r\n"
    "--b\r\n"
    "Content-Type: image/png; name=\"photo.png\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "iVBORw==\r\n"
    "--b\r\n"
    "Content-Type: text/html; name=\"page.html\"\r\n"
    "\r\n"
    "<script>parent.postMessage('script ran', '*')</script>\r\n"
    "--b--\r\n";

// Adds an account whose only message has an image and an HTML part, then fetches them from within
// the page. It covers a successful load, a UID that does not exist, and an HTML part shown in a
// frame.
TEST_F(AccountsE2e, ThePageLoadsMessagePartsByAttachmentUrl) {
  const std::string user = own_user("e2e-attachment");
  {
    auto session = open_session(dovecot_params(user, dovecot_port()));
    ASSERT_NE(session, nullptr);
    // The first message in a new mailbox gets UID 1, which the URLs below rely on.
    ASSERT_TRUE(append_together(*session, "INBOX", {kWithParts}).ok());
  }
  AppOptions options;
  options.home = home_;
  options.env = env_;
  AppUnderTest app(options);
  json config = {{"name", "Parts"},          {"email", user + "@example.org"},
                 {"imap_host", "127.0.0.1"}, {"imap_port", dovecot_port()},
                 {"username", user},         {"password", peer_value("dovecot", "ANY_USER_PASS")}};
  json added = app.invoke("main", "imap_add_account", {{"config", config}});
  ASSERT_EQ(added["ok"], true) << added;
  // The rest of each URL is mailbox, UID, part number and file name, so "/INBOX/1/2/photo.png"
  // asks for part 2 of UID 1.
  const std::string base = "attachment://localhost/imap/" + added["value"]["id"].get<std::string>();

  json got = app.eval("main", "const r = await fetch('" + base +
                                  "/INBOX/1/2/photo.png'); return {status: r.status, type: "
                                  "r.headers.get('content-type'), cache: "
                                  "r.headers.get('cache-control'), bytes: Array.from(new "
                                  "Uint8Array(await r.arrayBuffer()))};");
  // The bytes are the decoded content of the part, not its base64 text, and the type comes without
  // the name parameter of the part's header.
  EXPECT_EQ(got, json({{"status", 200},
                       {"type", "image/png"},
                       {"cache", "private, max-age=3600"},
                       {"bytes", {0x89, 0x50, 0x4e, 0x47}}}));

  json missing = app.eval("main", "const r = await fetch('" + base +
                                      "/INBOX/9/2/photo.png'); return {status: r.status, type: "
                                      "r.headers.get('content-type'), text: await r.text()};");
  // The mailbox holds only UID 1, so UID 9 fails; the same error text must reach both the response
  // body and the log line checked next.
  EXPECT_EQ(missing, json({{"status", 404}, {"type", "text/plain"}, {"text", "UID 9 not found"}}));
  const fs::path log =
      home_ / "tmp" / ("zelvo-all-logs-" + std::to_string(::geteuid())) / "zelvo-all-ostrane.log";
  EXPECT_TRUE(has_line(log_lines(log), "[ATTACH] [attachment-scheme] failed uri=" + base +
                                           "/INBOX/9/2/photo.png err=UID 9 not found"))
      << read_file(log);

  // An HTML part shown in a frame runs no script.
  json framed = app.eval(
      "main",
      "window.__heard = []; addEventListener('message', (e) => window.__heard.push(e.data));"
      "const f = document.createElement('iframe'); f.src = '" +
          base +
          "/INBOX/1/3/page.html';"
          "await new Promise((done) => { f.onload = done; document.body.appendChild(f); });"
          "await new Promise((done) => setTimeout(done, 500)); return window.__heard;");
  // The listener is installed before the frame exists, and the script waits 500 ms after loading,
  // so a message posted by the part would have been collected; the list must be empty.
  EXPECT_EQ(framed, json::array());
}

}  // namespace
}  // namespace zelvo::test
