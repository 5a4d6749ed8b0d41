// The IDLE watcher against the real Dovecot: mail events for arrivals, expunges, flag changes and
// quiet waits; one failure report per failed spell; a restarted server reconnected by a later
// attempt; stop() ends the connection. Changes are made once the raw log shows the watcher in IDLE.
#include "mail/idle/watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "mail/idle/watcher_registry.h"
#include "mail/imap/adapter.h"
#include "mail/imap/pool_registry.h"
#include "platform/runtime/task_pool.h"
#include "support/dovecot_env.h"
#include "support/event_log.h"
#include "support/mail_seeding.h"
#include "support/own_peer.h"
#include "support/rawlog.h"
#include "support/tcp_relay.h"

namespace zelvo::mail {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::EventLog;

// A watcher on its own thread, stopped and joined when the test ends.
class RunningWatcher {
 public:
  RunningWatcher(ImapConnParams params, const std::string& account_id, const std::string& mailbox,
                 const platform::runtime::BroadcastSender& events, IdleWatchOptions options) {
    // The parameters are moved into the watcher, while the caller keeps its sender.
    auto created = IdleWatcher::create(std::move(params), account_id, mailbox, events, options);
    EXPECT_TRUE(created.ok());
    watcher_ = *created;
    // The thread holds its own shared pointer, so the watcher lives at least as long as run()
    // does.
    thread_ = std::thread([w = watcher_] { w->run(); });
  }
  // For a watcher the test has made itself, because it goes on asking it for its mailboxes while
  // it runs.
  explicit RunningWatcher(std::shared_ptr<IdleWatcher> watcher) : watcher_(std::move(watcher)) {
    thread_ = std::thread([w = watcher_] { w->run(); });
  }
  // A test may have called stop() already. The second call finds no joinable thread and does not
  // join again; without the join, destroying a running std::thread would end the program.
  ~RunningWatcher() { stop(); }
  // Returns how long run() took to end after the stop.
  std::chrono::milliseconds stop() {
    // The clock starts before the request, so the time covers both the wake-up and the join.
    auto start = std::chrono::steady_clock::now();
    watcher_->stop();
    if (thread_.joinable()) thread_.join();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

 private:
  std::shared_ptr<IdleWatcher> watcher_;
  std::thread thread_;
};

class IdleWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { test::trust_dovecot_ca(); }

  ImapConnParams params_for(const std::string& name) {
    // Kept for the tests that later look up this user's raw log or connections.
    user_ = test::own_user(name);
    return test::dovecot_params(user_, test::dovecot_port());
  }

  std::pair<platform::runtime::BroadcastSender, EventLog> channel() {
    auto [sender, receiver] = platform::runtime::broadcast_channel(64);
    return {std::move(sender), EventLog(std::move(receiver))};
  }

  std::string user_;
};

// Matches type and count together. The default of 9999 keeps an event without a count from passing
// for one with count 0.
auto mail_event(const std::string& type, uint32_t count) {
  return [type, count](const json& e) {
    return e.value("type", "") == type && e.value("count", 9999u) == count;
  };
}

auto new_mail_in(const std::string& mailbox) {
  return [mailbox](const json& e) {
    return e.value("type", "") == "new_mail" && e.value("mailbox", "") == mailbox;
  };
}

using Names = std::vector<std::string>;

// The watcher's mailboxes, sorted, once they are `want` (or the last seen after 20 s).
Names watched_once(const IdleWatcher& watcher, const Names& want) {
  Names names;
  // 400 rounds of 50 ms make up the 20 seconds. The last list is returned even when it does not
  // match, so that the caller's comparison prints the difference.
  for (int i = 0; i < 400; ++i) {
    names = watcher.watched();
    // Sorted in each round, so `want` has to be given in sorted order too.
    std::sort(names.begin(), names.end());
    if (names == want) break;
    std::this_thread::sleep_for(50ms);
  }
  return names;
}

TEST_F(IdleWatcherTest, ReportsArrivalsExpungesAndFlagChangesWithTheirCounts) {
  auto params = params_for("watch-changes");
  const std::string rawlog = test::start_user_rawlog(user_);
  auto [sender, events] = channel();
  // The changes come from a second session, as another mail client would make them.
  auto writer = test::open_session(params);
  ASSERT_NE(writer, nullptr);
  // Ten messages before the watcher starts form its base, so none of them may be reported; later
  // counts are growth over 10.
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(test::small_message("seed " + std::to_string(i)));
  ASSERT_TRUE(test::append_together(*writer, "INBOX", ten).ok());

  RunningWatcher watcher(params, "acc-1", "INBOX", sender, {});
  auto connected = events.wait_for(test::is_state(true, "idle connected"), 20s);
  ASSERT_TRUE(connected);
  EXPECT_EQ(events.texts().back(),
            R"({"type":"connection_state","account_id":"acc-1","mailbox":"INBOX","healthy":true,)"
            R"("reason":"idle connected"})");
  // Each change is made once the watcher is in IDLE (again): one made while it re-examines the
  // mailbox goes into the new base unreported.
  ASSERT_TRUE(test::wait_for_idling(rawlog, "INBOX", 1));

  // Three messages that arrive together: one event with the whole growth.
  ASSERT_TRUE(test::append_together(
                  *writer, "INBOX",
                  {test::small_message("a"), test::small_message("b"), test::small_message("c")})
                  .ok());
  auto three = events.wait_for(test::is_type("new_mail"), 20s);
  ASSERT_TRUE(three);
  EXPECT_EQ(events.texts().back(),
            R"({"type":"new_mail","account_id":"acc-1","mailbox":"INBOX","count":3})");

  // 13 -> 11 by expunge: changed, count 0; 11 is the new base, so one arrival counts 1.
  ASSERT_TRUE(test::wait_for_idling(rawlog, "INBOX", 2));
  ASSERT_TRUE(writer->select("INBOX").ok());
  // Deletes the two oldest seeds. The expunge acts on the mailbox selected by this session, which
  // is why it is selected first.
  ASSERT_TRUE(writer->run("UID STORE 1:2 +FLAGS.SILENT (\\Deleted)").ok());
  ASSERT_TRUE(writer->run("EXPUNGE").ok());
  ASSERT_TRUE(events.wait_for(mail_event("mailbox_changed", 0), 20s));
  ASSERT_TRUE(test::wait_for_idling(rawlog, "INBOX", 3));
  ASSERT_TRUE(test::append_together(*writer, "INBOX", {test::small_message("d")}).ok());
  ASSERT_TRUE(events.wait_for(test::is_type("new_mail"), 20s));
  // Growth is measured from the new base: 12 - 11 = 1. Had the base stayed at 13, the mailbox
  // would look smaller and no arrival would be reported.
  EXPECT_EQ(events.seen().back().value("count", 0u), 1u);

  // A flag change by another client ends the wait early: changed, count 0.
  ASSERT_TRUE(test::wait_for_idling(rawlog, "INBOX", 4));
  // UIDs are not given out again after the expunge, so 3 is the oldest message left.
  ASSERT_TRUE(writer->run("UID STORE 3 +FLAGS (\\Flagged)").ok());
  EXPECT_TRUE(events.wait_for(mail_event("mailbox_changed", 0), 20s));
  // An empty reason matches any failure, so this rules out every report of a lost connection
  // during the run.
  EXPECT_EQ(events.count(test::is_state(false, "")), 0u);
}

TEST_F(IdleWatcherTest, AQuietWaitEndsAtItsLimitWithAChangedEventOfCountZero) {
  auto params = params_for("watch-quiet");
  auto [sender, events] = channel();
  IdleWatchOptions options;
  // A short limit, so that a quiet wait ends within the test.
  options.idle_wait = 700ms;
  RunningWatcher watcher(params, "acc-2", "INBOX", sender, options);
  ASSERT_TRUE(events.wait_for(test::is_state(true, "idle connected"), 20s));
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(events.wait_for(mail_event("mailbox_changed", 0), 10s));
  // The bound is below the 700 ms because the clock starts only after the connected event was
  // received, when the wait may already have begun.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 600ms);
  // The cycle goes on on the same connection: another one, and no new "idle connected".
  ASSERT_TRUE(events.wait_for(mail_event("mailbox_changed", 0), 10s));
  EXPECT_EQ(events.count(test::is_state(true, "idle connected")), 1u);
}

TEST_F(IdleWatcherTest, AWrongPasswordIsReportedOnceWhileTheRetriesGoOn) {
  auto params = params_for("watch-wrong-password");
  params.password = "not-the-password";
  // The relay counts the attempts.
  test::TcpRelay relay(params.port);
  params.port = relay.port();
  auto [sender, events] = channel();
  IdleWatchOptions options;
  // Short back-offs, so that several retries fit into the test: 50, 100, then 200 ms at the most.
  options.first_backoff = 50ms;
  options.max_backoff = 200ms;
  RunningWatcher watcher(params, "acc-3", "INBOX", sender, options);
  auto failed = events.wait_for(test::is_state(false, ""), 20s);
  ASSERT_TRUE(failed);
  EXPECT_EQ((*failed)["reason"].get<std::string>().rfind("IMAP login: no response: ", 0), 0u)
      << (*failed)["reason"];
  // Three more attempts have failed once a fifth begins; none was reported again.
  for (int i = 0; i < 2000 && relay.connections() < 5; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(relay.connections(), 5);
  // Takes in what has already arrived, without waiting, so that a repeated report would be
  // counted.
  events.drain(0ms);
  // Counts reports of either health, so it also shows that no success was announced in between.
  EXPECT_EQ(events.count(test::is_type("connection_state")), 1u);
}

TEST_F(IdleWatcherTest, AMailboxThatCannotBeSelectedIsTheFailureText) {
  auto params = params_for("watch-no-mailbox");
  auto [sender, events] = channel();
  IdleWatchOptions options;
  options.first_backoff = 50ms;
  // The name holds a quote and a backslash, which must be escaped in the SELECT command. The error
  // text and the event show it unescaped.
  RunningWatcher watcher(params, "acc-4", "No\"Such\\Box", sender, options);
  auto failed = events.wait_for(test::is_state(false, ""), 20s);
  ASSERT_TRUE(failed);
  EXPECT_EQ(
      (*failed)["reason"].get<std::string>().rfind("IDLE SELECT No\"Such\\Box: no response: ", 0),
      0u)
      << (*failed)["reason"];
  EXPECT_EQ((*failed)["mailbox"], "No\"Such\\Box");
}

TEST_F(IdleWatcherTest, StopClosesTheConnectionAtOnce) {
  auto params = params_for("watch-stop");
  auto [sender, events] = channel();
  // The server's own configuration is needed to ask it for this user's connections.
  const std::string conf = test::peer_value("dovecot", "CONF");
  RunningWatcher watcher(params, "acc-5", "INBOX", sender, {});
  ASSERT_TRUE(events.wait_for(test::is_state(true, "idle connected"), 20s));
  EXPECT_EQ(test::connections_of(conf, user_), 1u);
  // No limit was set for the wait, so run() can only end this soon if the stop breaks into a wait
  // that is under way.
  EXPECT_LT(watcher.stop(), 2000ms);
  // The server may notice the closed connection a little later, so it is asked for up to 5
  // seconds.
  for (int i = 0; i < 50 && test::connections_of(conf, user_) > 0; ++i) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(test::connections_of(conf, user_), 0u);
}

TEST_F(IdleWatcherTest, AStoppedServerIsReportedOnceAndItsReturnWithinTheBackoff) {
  test::OwnPeer dovecot("dovecot", "accounts-idle-restart");
  ASSERT_TRUE(dovecot.start());
  // This server has its own CA, so the setting made in SetUp is replaced before the first
  // connection.
  setenv("SSL_CERT_FILE", dovecot.value("CA_FILE").c_str(), 1);
  const std::string rawlog = dovecot.value("RAWLOG_DIR");
  const auto server_port = static_cast<uint16_t>(std::stoi(dovecot.value("IMAP_PORT")));
  // The relay counts the attempts, also while the server is down.
  test::TcpRelay relay(server_port);
  ImapConnParams params;
  params.host = "127.0.0.1";
  // The watcher connects through the relay, which stays up while the server behind it is stopped.
  params.port = relay.port();
  params.username = dovecot.value("USER_RAW");
  params.password = dovecot.value("PASS_RAW");
  auto [sender, events] = channel();
  // Back-offs of 100, 200, 400, 400, ... ms.
  IdleWatchOptions options;
  options.first_backoff = 100ms;
  options.max_backoff = 400ms;
  RunningWatcher watcher(params, "acc-6", "INBOX", sender, options);
  ASSERT_TRUE(events.wait_for(test::is_state(true, "idle connected"), 20s));

  ASSERT_TRUE(dovecot.stop());
  auto down = events.wait_for(test::is_state(false, ""), 20s);
  ASSERT_TRUE(down);
  EXPECT_FALSE((*down)["reason"].get<std::string>().empty());
  // Down until two retries have failed, unreported.
  for (int i = 0; i < 2000 && relay.connections() < 4; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(relay.connections(), 4);
  ASSERT_TRUE(dovecot.start());
  // The return has a reason of its own, "reconnected", which sets it apart from the first
  // connection.
  ASSERT_TRUE(events.wait_for(test::is_state(true, "reconnected"), 15s));
  EXPECT_EQ(events.count(test::is_state(false, "")), 1u);

  // The first IDLE in the log belongs to the connection that was lost. Waiting for the second
  // makes sure that the message comes after the new base is set.
  ASSERT_TRUE(test::wait_for_idling(rawlog, "INBOX", 2));
  // The writer goes straight to the server and so is not among the relay's connections.
  params.port = server_port;
  auto writer = test::open_session(params);
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(test::append_together(*writer, "INBOX", {test::small_message("after")}).ok());
  auto arrived = events.wait_for(test::is_type("new_mail"), 20s);
  ASSERT_TRUE(arrived);
  EXPECT_EQ((*arrived)["count"], 1);
}

TEST_F(IdleWatcherTest, TheFolderWatcherFollowsFoldersMadeRenamedAndDeletedBehindIt) {
  auto params = params_for("watch-folders");
  auto [sender, events] = channel();
  auto writer = test::open_session(params);
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->create("Projects").ok());
  IdleWatchOptions options;
  // The folders are examined at short intervals, so that changes show up quickly.
  options.status_interval = 200ms;
  auto created = IdleWatcher::create_folder_watcher(params, "acc-7", sender, options);
  ASSERT_TRUE(created.ok());
  // The reference stays valid because `created` holds the watcher until the end of the test.
  const IdleWatcher& folders = **created;
  RunningWatcher watcher(*created);
  auto connected = events.wait_for(test::is_state(true, "idle connected"), 20s);
  ASSERT_TRUE(connected);
  EXPECT_EQ((*connected)["mailbox"], "") << "one connection for many mailboxes";
  EXPECT_EQ(watched_once(folders, {"Drafts", "Junk", "Projects", "Sent", "Trash"}),
            (Names{"Drafts", "Junk", "Projects", "Sent", "Trash"}))
      << "every selectable mailbox but INBOX";

  ASSERT_TRUE(test::append_together(*writer, "Projects", {test::small_message("p")}).ok());
  // The event names the folder, although the connection itself was reported with an empty mailbox
  // name.
  ASSERT_TRUE(events.wait_for(new_mail_in("Projects"), 20s));
  EXPECT_EQ(events.texts().back(),
            R"({"type":"new_mail","account_id":"acc-7","mailbox":"Projects","count":1})");

  // Behind the watcher: a folder made and one renamed.
  ASSERT_TRUE(writer->create("Later").ok());
  ASSERT_TRUE(writer->rename("Projects", "Done").ok());
  // The new names must be watched before mail is added, so that the arrivals count as changes in
  // known folders. Asserted, since the steps below depend on it.
  ASSERT_EQ(watched_once(folders, {"Done", "Drafts", "Junk", "Later", "Sent", "Trash"}),
            (Names{"Done", "Drafts", "Junk", "Later", "Sent", "Trash"}));
  ASSERT_TRUE(test::append_together(*writer, "Done", {test::small_message("d")}).ok());
  auto done = events.wait_for(new_mail_in("Done"), 20s);
  ASSERT_TRUE(done);
  // Done still holds the message it got as Projects, so a count of 1 shows that old mail in a
  // renamed folder is not reported as new.
  EXPECT_EQ((*done)["count"], 1);
  ASSERT_TRUE(test::append_together(*writer, "Later", {test::small_message("l")}).ok());
  ASSERT_TRUE(events.wait_for(new_mail_in("Later"), 20s));

  // And one deleted: forgotten, no failure.
  ASSERT_TRUE(writer->remove("Later").ok());
  // The folder has to leave the list by itself once it is gone from the server.
  EXPECT_EQ(watched_once(folders, {"Done", "Drafts", "Junk", "Sent", "Trash"}),
            (Names{"Done", "Drafts", "Junk", "Sent", "Trash"}));
  EXPECT_EQ(events.count(test::is_state(false, "")), 0u);
  EXPECT_EQ(events.count(test::is_state(true, "idle connected")), 1u) << "one connection all along";
}

TEST_F(IdleWatcherTest, TwentyFoldersStayWithinAPerUserLimitOfTenConnections) {
  setenv("ZELVO_DOVECOT_USERIP_LIMIT", "10", 1);
  test::OwnPeer dovecot("dovecot", "idle-userip-limit");
  const bool started = dovecot.start();
  // The variable is cleared before the result is asserted, because a failed assertion returns at
  // once and would leave the limit set for servers started later.
  unsetenv("ZELVO_DOVECOT_USERIP_LIMIT");
  ASSERT_TRUE(started);
  setenv("SSL_CERT_FILE", dovecot.value("CA_FILE").c_str(), 1);
  const uint16_t port = static_cast<uint16_t>(std::stoi(dovecot.value("IMAP_PORT")));
  const std::string user = dovecot.value("ANY_USER_PREFIX") + "twenty";
  records::AccountConfig config;
  config.id = "8f0c9a30-2020-4c1a-8f00-000000000020";
  config.imap_host = "127.0.0.1";
  config.imap_port = port;
  config.username = user;
  config.password = dovecot.value("ANY_USER_PASS");
  {
    // In a block of its own, so that this session is closed before connections are counted.
    auto seed = test::open_session(test::dovecot_params(user, port));
    ASSERT_NE(seed, nullptr);
    for (int i = 1; i <= 20; ++i) {
      // Two digits keep the names uniform, F01 to F20.
      ASSERT_TRUE(seed->create(fmt::format("F{:02}", i)).ok()) << i;
    }
  }

  auto [sender, events] = channel();
  IdleWatchOptions options;
  options.status_interval = 200ms;
  ASSERT_TRUE(watch_account(config, sender, options).ok());
  std::set<std::string> connected;
  // Two different mailbox names must report: INBOX for its own watcher and the empty name for the
  // one that covers the folders. A set ignores a repeated report, which a plain count would take
  // for the second watcher.
  while (connected.size() < 2) {
    auto state = events.wait_for(test::is_state(true, "idle connected"), 30s);
    ASSERT_TRUE(state) << connected.size();
    connected.insert((*state)["mailbox"].get<std::string>());
  }
  EXPECT_EQ(watched_mailboxes(config.id).size(), 1u + 20u + 4u) << "INBOX, F01-F20 and the four";
  // The account's commands meanwhile use the whole pool.
  ImapAdapter adapter(config);
  // The guards are kept, so that the three sessions stay in use together instead of one being
  // handed out again.
  std::vector<PoolGuard> held;
  for (int i = 0; i < 3; ++i) {
    auto guard = adapter.acquire_session();
    ASSERT_TRUE(guard.ok()) << guard.error();
    held.push_back(std::move(*guard));
  }
  auto writer = test::open_session(test::dovecot_params(user, port));
  ASSERT_NE(writer, nullptr);
  // Three pool sessions, two watchers and the writer make 6, below the limit of 10. With a
  // connection for each of the 25 mailboxes the limit would be passed.
  EXPECT_LE(test::connections_of(dovecot.value("CONF"), user), 3u + 2u + 1u);
  ASSERT_TRUE(test::append_together(*writer, "F17", {test::small_message("seventeen")}).ok());
  // F17 has no connection of its own, yet its arrival is reported while the pool is in full use.
  auto arrived = events.wait_for(new_mail_in("F17"), 20s);
  ASSERT_TRUE(arrived);
  EXPECT_EQ((*arrived)["count"], 1);
  EXPECT_EQ(events.count(test::is_state(false, "")), 0u);

  // The guards give up their sessions first, then the watchers stop, and the pool is closed last,
  // when this test no longer uses it.
  held.clear();
  stop_watching_account(config.id);
  close_pool(config.id);
}

}  // namespace
}  // namespace zelvo::mail
