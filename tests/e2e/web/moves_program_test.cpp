// Moves across accounts and systems in the program's real page, asked for through the mail view's
// move dialog: messages of one Dovecot account moved to another (each appended to the target, then
// deleted from the source), IMAP mail moved to a groupware server folder through the server
// protocol when nothing answers on the server's IMAPS port, and cross moves of 200 messages
// cancelled or killed midway that leave every message in its source, the source's Trash or the
// target.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/host/app_driver.h"
#include "e2e/web/signed_in_program.h"
#include "support/command.h"
#include "support/dovecot_env.h"
#include "support/mail_seeding.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr int kMany = 200;

// A message of its own Message-ID "<NAME@example.org>" and subject NAME.
std::string message(const std::string& name) {
  return "From: Mover Test <mover@example.org>\r\nTo: user@example.org\r\nSubject: " + name +
         "\r\nDate: Mon, 05 Jan 2026 10:00:00 +0000\r\nMessage-ID: <" + name +
         "@example.org>\r\n\r\nBody of " + name + "\r\n";
}

// Appends COUNT messages named PREFIX-<n> to the user's INBOX; answers their Message-IDs.
std::vector<std::string> seed(const std::string& user, const std::string& prefix, int count) {
  std::vector<std::string> messages;
  std::vector<std::string> ids;
  for (int i = 1; i <= count; ++i) {
    const std::string name = prefix + "-" + std::to_string(i);
    messages.push_back(message(name));
    ids.push_back("<" + name + "@example.org>");
  }
  auto session = open_session(dovecot_params(user, dovecot_port()));
  if (!session) return {};
  Status appended = append_together(*session, "INBOX", messages);
  EXPECT_TRUE(appended.ok()) << appended.error();
  return ids;
}

// The Message-IDs in a mailbox of the user, as Dovecot itself reads them.
std::multiset<std::string> ids_in(const std::string& user, const std::string& mailbox) {
  CommandResult r = run_command({"doveadm", "-c", peer_value("dovecot", "CONF"), "fetch", "-u",
                                 user, "hdr.message-id", "mailbox", mailbox});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::multiset<std::string> ids;
  std::istringstream lines(r.out);
  std::string line;
  const std::string field = "hdr.message-id: ";
  while (std::getline(lines, line)) {
    if (line.rfind(field, 0) == 0) ids.insert(line.substr(field.size()));
  }
  return ids;
}

// Adds FLAGS (IMAP system flags separated by blanks) to the message ID in the user's INBOX.
void add_flags(const std::string& user, const std::string& id, const std::string& flags) {
  CommandResult r =
      run_command({"doveadm", "-c", peer_value("dovecot", "CONF"), "flags", "add", "-u", user,
                   flags, "mailbox", "INBOX", "header", "Message-ID", id});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// The flags of each message in a mailbox of the user by Message-ID, \Recent left out, as
// Dovecot itself reads them.
std::map<std::string, std::set<std::string>> flags_in(const std::string& user,
                                                      const std::string& mailbox) {
  CommandResult r = run_command({"doveadm", "-c", peer_value("dovecot", "CONF"), "fetch", "-u",
                                 user, "hdr.message-id flags", "mailbox", mailbox});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::map<std::string, std::set<std::string>> flags;
  std::istringstream lines(r.out);
  std::string line;
  std::string id;
  const std::string id_field = "hdr.message-id: ";
  const std::string flags_field = "flags:";
  while (std::getline(lines, line)) {
    if (line.rfind(id_field, 0) == 0) {
      id = line.substr(id_field.size());
      flags[id];
    } else if (line.rfind(flags_field, 0) == 0) {
      std::istringstream words(line.substr(flags_field.size()));
      std::string word;
      while (words >> word) {
        if (word != "\\Recent") flags[id].insert(word);
      }
    }
  }
  return flags;
}

// Whether something accepts connections on 127.0.0.1:PORT.
bool listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool open = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return open;
}

class MovesProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    trust_dovecot_ca();
    options_ = dovecot_program_options();
  }

  void start() {
    app_ = std::make_unique<AppUnderTest>(options_);
    ASSERT_TRUE(
        until([&] { return log().find("app.mount complete") != std::string::npos; }, kWaitLimit))
        << app_->stderr_text();
  }

  std::string log() { return console_log(*app_); }

  std::string add_account(const std::string& name, const std::string& user) {
    return add_dovecot_account(*app_, name, user);
  }

  // Signs in through the form; the side bar shows.
  void sign_in() {
    ASSERT_TRUE(submit_login_form(*app_, kWaitLimit));
    ASSERT_TRUE(app_->wait_true("main", "return !!document.querySelector('.sidebar')", kWaitLimit))
        << log();
  }

  // Opens the account's INBOX from the side bar's "External" list and waits for its rows.
  void open_inbox(const std::string& id, const std::string& name) {
    const std::string account = "document.querySelector('[data-account=\"" + id + "\"]')";
    ASSERT_TRUE(app_->wait_true("main", "return !!" + account, kWaitLimit)) << log();
    app_->eval("main", account + ".click(); return null;");
    ASSERT_TRUE(app_->wait_true(
        "main",
        "return document.querySelector('.mail-list-title')?.textContent === " +
            json(name + " — INBOX").dump() + " && !!document.querySelector('[data-uid]')",
        kWaitLimit))
        << log();
  }

  // Selects every listed message and opens the move dialog for them.
  void open_move_dialog(int count) {
    app_->eval("main", "document.querySelector('.mail-list-check').click(); return null;");
    ASSERT_TRUE(app_->wait_true(
        "main", "return !!document.querySelector('.mail-list-head [data-action=\"move\"]')",
        kWaitLimit));
    app_->eval("main",
               "document.querySelector('.mail-list-head [data-action=\"move\"]').click();"
               "return null;");
    const std::string title = "Move " + std::to_string(count) + " emails to…";
    ASSERT_TRUE(app_->wait_true("main",
                                "return document.querySelector('.move-dialog')"
                                "?.getAttribute('aria-label') === " +
                                    json(title).dump(),
                                kWaitLimit))
        << app_->eval("main", "return document.querySelector('.move-dialog')?.outerHTML ?? ''");
  }

  // Picks PATH in the dialog (opening SECTION first when given) and starts the move.
  void move_to(const std::string& section, const std::string& path) {
    if (!section.empty()) {
      app_->eval("main", "document.querySelector('.move-section-head[data-section=\"" + section +
                             "\"]').click(); return null;");
    }
    const std::string choice = "document.querySelector('.move-choice[data-path=' + CSS.escape(" +
                               json(path).dump() + ") + ']')";
    ASSERT_TRUE(app_->wait_true("main", "return !!" + choice, kWaitLimit)) << log();
    app_->eval("main", choice +
                           ".click(); await new Promise(requestAnimationFrame);"
                           "document.querySelector('[data-test=\"move-go\"]').click();"
                           "return null;");
  }

  // The progress dialog's "<processed> / <total>", or "" while it does not show.
  std::string move_count() {
    return app_
        ->eval("main",
               "return document.querySelector('[data-test=\"move-count\"]')?.textContent ?? ''")
        .get<std::string>();
  }

  // The progress dialog's closing line, once the move ended.
  std::string finished_move() {
    const std::string summary = "document.querySelector('[data-test=\"move-summary\"]')";
    EXPECT_TRUE(app_->wait_true("main", "return !!" + summary, kWaitLimit))
        << move_count() << log();
    return app_->eval("main", "return " + summary + "?.textContent.trim() ?? ''")
        .get<std::string>();
  }

  AppOptions options_;
  std::unique_ptr<AppUnderTest> app_;
};

TEST_F(MovesProgram, ThreeMessagesMoveToAnotherAccountAndLeaveTheSource) {
  const std::string from_user = own_user("move-from");
  const std::string to_user = own_user("move-to");
  const std::vector<std::string> ids = seed(from_user, "three-" + std::to_string(::getpid()), 3);
  ASSERT_EQ(ids.size(), 3u);
  add_flags(from_user, ids[0], "\\Seen \\Flagged");
  add_flags(from_user, ids[1], "\\Answered");
  start();
  const std::string from = add_account("Source", from_user);
  const std::string to = add_account("Target", to_user);
  sign_in();
  open_inbox(from, "Source");
  open_move_dialog(3);
  move_to(to, "__imap__/" + to + "/INBOX");

  EXPECT_EQ(finished_move(), "Done — moved 3");
  EXPECT_EQ(move_count(), "3 / 3");
  EXPECT_EQ(ids_in(to_user, "INBOX"), std::multiset<std::string>(ids.begin(), ids.end()));
  // what the user set travels with each message; the unread one stays unread
  const auto flags = flags_in(to_user, "INBOX");
  using Flags = std::set<std::string>;
  EXPECT_EQ(flags.at(ids[0]), (Flags{"\\Seen", "\\Flagged"}));
  EXPECT_EQ(flags.at(ids[1]), (Flags{"\\Answered"}));
  EXPECT_EQ(flags.at(ids[2]), Flags{});
  EXPECT_TRUE(ids_in(from_user, "INBOX").empty());
  EXPECT_EQ(ids_in(from_user, "Trash"), std::multiset<std::string>(ids.begin(), ids.end()));
  // the page lists the source again: nothing is left in it
  EXPECT_TRUE(app_->wait_true("main", "return !document.querySelector('.mail-list [data-uid]')",
                              kWaitLimit))
      << log();
}

TEST_F(MovesProgram, ImapMailReachesAServerFolderThroughTheServerProtocol) {
  if (listening(993)) GTEST_SKIP() << "something answers on 127.0.0.1:993";
  const std::string user = own_user("move-to-server");
  const std::string folder = "Moved " + std::to_string(::getpid());
  control("mail/mailbox", {{"user", peer_value("vexmo", "USER")}, {"mailbox", folder}});
  const std::string prefix = "to-server-" + std::to_string(::getpid());
  ASSERT_EQ(seed(user, prefix, 3).size(), 3u);
  start();
  const std::string id = add_account("Source", user);
  sign_in();
  open_inbox(id, "Source");
  open_move_dialog(3);
  move_to("", folder);

  EXPECT_EQ(finished_move(), "Done — moved 3");
  EXPECT_NE(log().find("127.0.0.1:993 unreachable for IMAP appends"), std::string::npos) << log();
  std::set<std::string> subjects;
  const json state = control("mail/state?user=" + peer_value("vexmo", "USER") +
                             "&mailbox=Moved%20" + std::to_string(::getpid()));
  for (const json& m : state["messages"]) {
    const std::string subject = m["subject"].get<std::string>();
    subjects.insert(subject);
    // the copy keeps the message's date and text
    const std::string mime = m["mime"].get<std::string>();
    EXPECT_NE(mime.find("\r\nDate: Mon, 05 Jan 2026 10:00:00 GMT\r\n"), std::string::npos) << mime;
    EXPECT_NE(mime.find("Body of " + subject), std::string::npos) << mime;
    // unread at the source, unread in the copy
    EXPECT_EQ(std::count(m["flags"].begin(), m["flags"].end(), "Seen"), 0) << m["flags"];
  }
  EXPECT_EQ(subjects, (std::set<std::string>{prefix + "-1", prefix + "-2", prefix + "-3"}));
  EXPECT_TRUE(ids_in(user, "INBOX").empty());
  EXPECT_EQ(ids_in(user, "Trash").size(), 3u);
}

// Cross moves of 200 messages between two accounts of one test, stopped midway.
class InterruptedMove : public MovesProgram {
 protected:
  // Seeds the source, signs in and starts moving all of it to the target's INBOX.
  void start_moving(const std::string& name) {
    from_user_ = own_user(name + "-from");
    to_user_ = own_user(name + "-to");
    ids_ = seed(from_user_, name + "-" + std::to_string(::getpid()), kMany);
    ASSERT_EQ(ids_.size(), static_cast<size_t>(kMany));
    start();
    const std::string from = add_account("Source", from_user_);
    to_ = add_account("Target", to_user_);
    sign_in();
    open_inbox(from, "Source");
    open_move_dialog(kMany);
  }

  // How many messages the progress dialog counts as processed.
  int processed() {
    const std::string count = move_count();
    return count.empty() ? 0 : std::stoi(count);
  }

  // Every seeded message is in the source, the source's Trash or the target; answers how many are
  // in each place.
  std::map<std::string, size_t> every_message_kept() {
    const auto left = ids_in(from_user_, "INBOX");
    const auto trashed = ids_in(from_user_, "Trash");
    const auto moved = ids_in(to_user_, "INBOX");
    for (const std::string& id : ids_) {
      EXPECT_TRUE(left.count(id) + trashed.count(id) + moved.count(id) > 0)
          << id << " is in neither its source, the Trash nor the target";
    }
    return {{"source", left.size()}, {"trash", trashed.size()}, {"target", moved.size()}};
  }

  std::string from_user_;
  std::string to_user_;
  std::string to_;
  std::vector<std::string> ids_;
};

TEST_F(InterruptedMove, CancelledMidwayEveryMessageIsKept) {
  start_moving("move-cancel");
  // Cancel is pressed the moment the dialog counts 30 done.
  app_->eval("main", R"JS(
    const observer = new MutationObserver(() => {
      const count = document.querySelector('[data-test="move-count"]');
      const cancel = document.querySelector('[data-test="move-cancel"]');
      if (count && cancel && parseInt(count.textContent, 10) >= 30) {
        observer.disconnect();
        cancel.click();
      }
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    return null;
  )JS");
  move_to(to_, "__imap__/" + to_ + "/INBOX");

  const std::string summary = finished_move();
  const int done = processed();
  EXPECT_GE(done, 30);
  EXPECT_LT(done, kMany);
  EXPECT_EQ(summary, "Cancelled — moved " + std::to_string(done) + "; " +
                         std::to_string(kMany - done) + " stayed where they were");
  const auto counts = every_message_kept();
  EXPECT_EQ(counts.at("target"), static_cast<size_t>(done));
  EXPECT_EQ(counts.at("trash"), static_cast<size_t>(done));
  EXPECT_EQ(counts.at("source"), static_cast<size_t>(kMany - done));
}

TEST_F(InterruptedMove, KilledMidwayEveryMessageIsKept) {
  start_moving("move-kill");
  move_to(to_, "__imap__/" + to_ + "/INBOX");
  ASSERT_TRUE(until([&] { return processed() >= 20; }, kWaitLimit)) << move_count() << log();
  ASSERT_EQ(kill(app_->pid(), SIGKILL), 0);
  ASSERT_EQ(app_->wait_exit(kWaitLimit), -1);
  // Dovecot ends the killed program's sessions before the mail is counted.
  const std::string conf = peer_value("dovecot", "CONF");
  ASSERT_TRUE(until(
      [&] { return connections_of(conf, from_user_) == 0 && connections_of(conf, to_user_) == 0; },
      kWaitLimit));

  const auto counts = every_message_kept();
  EXPECT_GE(counts.at("trash"), 20u);
  EXPECT_GT(counts.at("source"), 0u) << "the move ended before the kill";
  EXPECT_LT(counts.at("target"), static_cast<size_t>(kMany));
}

}  // namespace
}  // namespace zelvo::test
