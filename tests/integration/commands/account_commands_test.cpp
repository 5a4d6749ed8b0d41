// The account commands through the real dispatcher against Dovecot and the keyring: an added
// account is saved (secret in the keyring), indexed and watched, and its new mail reaches the
// event channel; an update replaces the account and reconnects its watchers; a remove leaves no
// row, no secret, no cache file and no connection behind; ids that are not ours touch nothing.
#include "commands/imap_account_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "base/uuid.h"
#include "core/accounts_db.h"
#include "core/data_dir.h"
#include "mail/idle/watcher_registry.h"
#include "mail/imap/pool_registry.h"
#include "platform/keyring/keyring.h"
#include "support/dispatch_call.h"
#include "support/dovecot_env.h"
#include "support/event_log.h"
#include "support/fake_backends.h"
#include "support/mail_seeding.h"
#include "support/rawlog.h"
#include "support/small_disk.h"

namespace zelvo::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Runs the real account commands in this process. Each test has its own data directory and its own
// Dovecot user, so rows, cache files and connections can be counted without those of other tests.
// Commands go through call(); add() also notes the new id, because watchers and connection pools
// are held by id outside `state_` and TearDown has to end them. The helpers below read the
// database, the keyring, the cache and the server directly, so a test does not have to believe a
// command's reply.
class AccountCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::use_keyring_peer();
    test::trust_dovecot_ca();
    // The application log of this process, opened by its first line.
    std::string t = (fs::temp_directory_path() / "zelvo-account-commands-XXXXXX").string();
    // `mkdtemp` writes the final name over the X's in place, so it needs the string's own writable
    // buffer.
    base_ = mkdtemp(t.data());
    // Set before the first log line, so that the log opens inside `base_` and is removed with it.
    setenv("TMPDIR", base_.c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(base_); }

  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    data_ = fs::path(base_) / name;
    // Set before any command opens the accounts database, so each test begins with no accounts.
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
    // Only the first 24 characters of the test name are used: the first test below passes
    // `AnAddedAccountIsSavedInd`.
    user_ = test::own_user(name.substr(0, 24));
    register_imap_account_commands(table_, app::imap_account_mail_work());
  }

  // The backend ends as the program's does: its accounts' background tasks first.
  void TearDown() override {
    // A task still running could open a pool or start a watcher again after the loop below has
    // closed it, so the tasks end first.
    state_.tasks->stop_and_join();
    for (const auto& id : added_) {
      mail::stop_watching_account(id);
      mail::close_pool(id);
    }
  }

  // The account as the page would send it, without an id. An empty `password` argument means the
  // one Dovecot accepts for any user, so this helper cannot build a config with an empty password.
  json page_config(const std::string& name, const std::string& password = "") {
    return {
        {"name", name},
        {"email", user_ + "@example.org"},
        {"imap_host", "127.0.0.1"},
        {"imap_port", test::dovecot_port()},
        {"username", user_},
        {"password", password.empty() ? test::peer_value("dovecot", "ANY_USER_PASS") : password}};
  }

  // A command that has nothing to return answers null, and a failure comes back as an object with
  // `error`, so tests compare both as plain JSON.
  json call(const std::string& name, json args) {
    return test::dispatch_call(table_, state_, name, std::move(args), 60s);
  }

  std::string add(json config) {
    json reply = call("imap_add_account", {{"config", std::move(config)}});
    // The reply may hold the id and nothing else. EXPECT is used because a function that returns a
    // value cannot use ASSERT.
    EXPECT_TRUE(reply.is_object() && reply.size() == 1 && reply.contains("id")) << reply;
    std::string id = reply.value("id", "");
    added_.push_back(id);
    return id;
  }

  // Reads the row through a database connection of its own, past the accounts held in memory. An
  // empty result means that there is no such row.
  std::optional<std::string> saved_row(const std::string& id) {
    auto db = core::open_accounts_db();
    auto stmt = db->prepare("SELECT config_json FROM accounts WHERE id = ?1");
    stmt->bind(1, id);
    if (!*stmt->step()) return std::nullopt;
    return stmt->column_text(0);
  }

  // Each secret is an entry of its own, named by account and field, such as
  // `zelvo-account:<id>:password`. An entry that does not exist is a successful load with no
  // value; only a keyring that fails breaks the expectation.
  static std::optional<std::string> secret(const std::string& id, const std::string& field) {
    auto loaded = platform::keyring::load("zelvo-account:" + id + ":" + field);
    EXPECT_TRUE(loaded.ok());
    return loaded.ok() ? *loaded : std::nullopt;
  }

  // The suffix reaches the files SQLite keeps beside a database: `-wal` gives `<id>.db-wal`.
  fs::path cache_file(const std::string& id, const std::string& suffix = "") {
    return fs::path(core::imap_cache_dir()) / (id + ".db" + suffix);
  }

  // Messages of `mailbox` in the account's cache, once the count is reached (or the last seen).
  int64_t cached_messages(const std::string& id, const std::string& mailbox, int64_t want) {
    // Stays -1 if the count could never be read, which tells an unreadable cache from an empty
    // mailbox. With 200 tries and 100 ms between them the wait is about 20 seconds.
    int64_t n = -1;
    for (int i = 0; i < 200 && n != want; ++i) {
      // Indexing runs in the background, so the file or its table may not be there yet. Each try
      // opens the database anew, and a step that fails only costs that try.
      if (fs::exists(cache_file(id))) {
        auto db = platform::sqlite::Database::open(cache_file(id).string());
        if (db) {
          auto stmt = db->prepare("SELECT COUNT(*) FROM messages WHERE mailbox = ?1");
          if (stmt) {
            stmt->bind(1, mailbox);
            if (auto row = stmt->step(); row.ok() && *row) n = stmt->column_int(0);
          }
        }
      }
      if (n != want) std::this_thread::sleep_for(100ms);
    }
    return n;
  }

  // Counted on the server by user name. The user belongs to this test, so connections of other
  // tests do not show.
  size_t connections() { return test::connections_of(test::peer_value("dovecot", "CONF"), user_); }

  // The server may notice a closed connection a little later, so the count is polled, for about 10
  // seconds at most.
  bool connections_drop_to(size_t n) {
    for (int i = 0; i < 100; ++i) {
      if (connections() == n) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  static inline std::string base_;
  fs::path data_;
  std::string user_;
  test::FakeFactories factories_;
  // The shared pointer has an empty owner and only points into `factories_`, so it deletes
  // nothing. `factories_` therefore has to outlive `state_`, which its place above it ensures:
  // members are destroyed in reverse order.
  app::BridgeState state_ = app::make_bridge_state(
      {},
      std::shared_ptr<const app::BackendFactories>(std::shared_ptr<void>(), &factories_.factories));
  app::CommandTable table_;
  std::vector<std::string> added_;
};

TEST_F(AccountCommands, AnAddedAccountIsSavedIndexedWatchedAndHearsNewMail) {
  // A second client of the same user. It fills the mailboxes before the account is added, so the
  // first indexing has known counts to find, and later it delivers the new mail.
  auto seed = test::open_session(test::dovecot_params(user_, test::dovecot_port()));
  ASSERT_NE(seed, nullptr);
  ASSERT_TRUE(seed->create("Archive").ok());
  ASSERT_TRUE(test::append_together(*seed, "INBOX",
                                    {test::small_message("one"), test::small_message("two")})
                  .ok());
  ASSERT_TRUE(test::append_together(*seed, "Archive", {test::small_message("old")}).ok());
  const std::string rawlog = test::start_user_rawlog(user_);
  // Subscribed before the add, so that no early event of the new account is missed.
  test::EventLog events(state_.events.subscribe());

  const std::string id = add(page_config("Work"));
  ASSERT_TRUE(base::is_uuid_text(id)) << id;

  auto row = saved_row(id);
  ASSERT_TRUE(row);
  auto stored = records::account_config_from_json(*row);
  ASSERT_TRUE(stored.ok());
  // The saved row holds no password. It is found in the keyring and in the entry in memory, both
  // checked next.
  EXPECT_EQ(stored->password, "");
  EXPECT_EQ(stored->name, "Work");
  EXPECT_EQ(secret(id, "password"), test::peer_value("dovecot", "ANY_USER_PASS"));
  {
    auto accounts = state_.accounts->read();
    const app::AccountEntry* entry = app::bridge_find_account(*accounts, id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->config.password, test::peer_value("dovecot", "ANY_USER_PASS"));
  }

  EXPECT_EQ(cached_messages(id, "INBOX", 2), 2);
  EXPECT_EQ(cached_messages(id, "Archive", 1), 1);

  // INBOX watched with IDLE, every other mailbox by one folder watcher; both are connected
  // before the new mail comes.
  std::set<std::string> connected;
  // A set, so a mailbox that connects twice counts once, and the loop ends only when two different
  // watchers have reported. The folder watcher reports with an empty mailbox name.
  while (connected.size() < 2) {
    auto state = events.wait_for(test::is_state(true, "idle connected", id), 30s);
    ASSERT_TRUE(state) << connected.size();
    connected.insert((*state)["mailbox"].get<std::string>());
  }
  EXPECT_EQ(connected, (std::set<std::string>{"", "INBOX"}));
  auto watched = mail::watched_mailboxes(id);
  // The order of the watched mailboxes is no part of what is promised, so they are sorted before
  // the comparison.
  std::sort(watched.begin(), watched.end());
  EXPECT_EQ(watched,
            (std::vector<std::string>{"Archive", "Drafts", "INBOX", "Junk", "Sent", "Trash"}));
  // Being connected is not yet being in IDLE. The server's raw log shows when INBOX is really
  // waiting, so that the messages below arrive as a change during the wait.
  ASSERT_TRUE(test::wait_for_idling(rawlog, "INBOX", 1));
  ASSERT_TRUE(test::append_together(
                  *seed, "INBOX",
                  {test::small_message("a"), test::small_message("b"), test::small_message("c")})
                  .ok());
  auto arrived = events.wait_for(
      [&](const json& e) { return test::is_type("new_mail", id)(e) && e["mailbox"] == "INBOX"; },
      30s);
  ASSERT_TRUE(arrived);
  // Three messages appended together make one event that counts the new ones: 3, not the 5 that
  // INBOX now holds.
  EXPECT_EQ((*arrived)["count"], 3);
}

TEST_F(AccountCommands, UpdateReplacesTheAccountAndReconnectsItsWatchersWithTheNewSettings) {
  test::EventLog events(state_.events.subscribe());
  const std::string id = add(page_config("Before"));
  ASSERT_TRUE(events.wait_for(test::is_state(true, "idle connected", id), 30s));
  // Holding the old backend keeps its address in use, so the new one cannot be created at the same
  // place and the comparison of pointers below can be relied on.
  std::shared_ptr<mail::MailBackend> old_mail;
  {
    auto accounts = state_.accounts->read();
    old_mail = app::bridge_find_account(*accounts, id)->mail;
  }

  // A wrong password: the entry, the row, the keyring, the pool and the watchers all take it.
  json changed = page_config("After", "wrong-password");
  changed["caldav_url"] = "";
  EXPECT_EQ(call("imap_update_account", {{"accountId", id}, {"config", changed}}), json(nullptr));
  {
    auto accounts = state_.accounts->read();
    const app::AccountEntry* entry = app::bridge_find_account(*accounts, id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->config.name, "After");
    EXPECT_EQ(entry->config.password, "wrong-password");
    EXPECT_NE(entry->mail, old_mail);
  }
  EXPECT_EQ(records::account_config_from_json(*saved_row(id))->name, "After");
  EXPECT_EQ(secret(id, "password"), "wrong-password");
  // Empty parameters are passed, so this password can only come from the pool already registered
  // under the id. It shows that the update replaced the pool too.
  EXPECT_EQ(mail::pool_for_key(id, {})->params().password, "wrong-password");
  auto failed = events.wait_for(test::is_state(false, "", id), 30s);
  ASSERT_TRUE(failed);
  EXPECT_EQ((*failed)["reason"].get<std::string>().rfind("IMAP login: ", 0), 0u);
  // A refused login does not end the watchers: they stay registered, and the next update gives
  // them settings that work.
  EXPECT_FALSE(mail::watched_mailboxes(id).empty());

  // Back to the right one: the watchers connect again.
  EXPECT_EQ(call("imap_update_account", {{"accountId", id}, {"config", page_config("Again")}}),
            json(nullptr));
  EXPECT_TRUE(events.wait_for(test::is_state(true, "idle connected", id), 30s));
}

TEST_F(AccountCommands, RemoveLeavesNoRowSecretCacheFileOrConnection) {
  test::EventLog events(state_.events.subscribe());
  json config = page_config("Gone");
  // A second secret, so the remove has more than the password to clear from the keyring.
  config["oauth2_refresh_token"] = "refresh-secret";
  const std::string id = add(config);
  ASSERT_TRUE(events.wait_for(test::is_state(true, "idle connected", id), 30s));
  // Anything above -1 proves that the cache file exists and can be read; the number of messages
  // does not matter here.
  EXPECT_GT(cached_messages(id, "INBOX", 0), -1);
  // Written by hand, so that both side files are there to be removed whether or not SQLite has
  // left any.
  std::ofstream(cache_file(id, "-wal")) << "x";
  std::ofstream(cache_file(id, "-shm")) << "x";
  // Without this, the wait for zero connections at the end could pass because there had never been
  // one.
  EXPECT_GT(connections(), 0u);

  EXPECT_EQ(call("imap_remove_account", {{"accountId", id}}), json(nullptr));
  EXPECT_FALSE(saved_row(id));
  EXPECT_EQ(secret(id, "password"), std::nullopt);
  EXPECT_EQ(secret(id, "oauth2_refresh_token"), std::nullopt);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_FALSE(fs::exists(cache_file(id, suffix))) << suffix;
  }
  EXPECT_TRUE(mail::watched_mailboxes(id).empty());
  EXPECT_TRUE(connections_drop_to(0)) << connections() << " connections left";
  EXPECT_EQ(call("imap_list_accounts", json::object()), json::array());
  // The second remove finds no account and says so, instead of reporting success again.
  EXPECT_EQ(call("imap_remove_account", {{"accountId", id}}),
            json({{"error", "account not found"}}));
}

// The backend ends at once after an add, while the new account's first indexing may still be
// connecting: the end waits for that task, and nothing of it runs on into the process's exit
// (under ThreadSanitizer that showed as OpenSSL's locks freed under a session being opened).
TEST_F(AccountCommands, TheBackendEndingRightAfterAnAddLeavesNoTaskRunning) {
  const std::string id = add(page_config("Brief"));
  // Called by the test itself, right after the add and without waiting for an event. TearDown
  // calls it again, so a second stop has to be harmless.
  state_.tasks->stop_and_join();
  EXPECT_EQ(state_.tasks->running(), 0u);
  EXPECT_TRUE(saved_row(id));
  // Once the tasks are stopped an account can still be added and saved, but no background work
  // begins for it: the count stays at 0.
  const std::string later = add(page_config("Later"));
  EXPECT_TRUE(saved_row(later));
  EXPECT_EQ(state_.tasks->running(), 0u);
}

TEST_F(AccountCommands, IdsThatAreNotOursTouchNothing) {
  fs::create_directories(core::imap_cache_dir());
  // The file that the id `../x` would lead to if it were joined to the cache directory unchecked:
  // `imap-cache/../x.db` is `x.db` one level up.
  const fs::path outside = fs::path(core::imap_cache_dir()).parent_path() / "x.db";
  std::ofstream(outside) << "keep";
  // Both commands get the same arguments, config included, so the update cannot fail for a missing
  // config before it looks at the id.
  for (const std::string command : {"imap_remove_account", "imap_update_account"}) {
    for (const std::string id : {"../x", "", "not-a-uuid"}) {
      EXPECT_EQ(call(command, {{"accountId", id}, {"config", page_config("X")}}),
                json({{"error", "account not found"}}))
          << command << " " << id;
    }
  }
  EXPECT_TRUE(fs::exists(outside));

  // A UUID we do not hold: update writes nothing; remove clears a row left under it.
  const std::string stranger = base::new_uuid_v4();
  EXPECT_EQ(call("imap_update_account", {{"accountId", stranger}, {"config", page_config("X")}}),
            json({{"error", "account not found"}}));
  EXPECT_FALSE(saved_row(stranger));
  EXPECT_EQ(secret(stranger, "password"), std::nullopt);
  // Written straight to the database, so the row exists while the accounts in memory know nothing
  // of it.
  records::AccountConfig leftover;
  leftover.id = stranger;
  {
    auto db = core::open_accounts_db();
    ASSERT_TRUE(core::write_account_row(*db, leftover).ok());
  }
  // The answer is still that there is no such account, yet the row is gone afterwards.
  EXPECT_EQ(call("imap_remove_account", {{"accountId", stranger}}),
            json({{"error", "account not found"}}));
  EXPECT_FALSE(saved_row(stranger));

  EXPECT_EQ(call("imap_remove_account", json::object()),
            json({{"error",
                   "invalid args `accountId` for command `imap_remove_account`: command "
                   "imap_remove_account missing required key accountId"}}));
  // The id is unknown here too, but the missing config is what gets reported: arguments are
  // checked before the account is looked up.
  EXPECT_EQ(call("imap_update_account", {{"accountId", stranger}}),
            json({{"error",
                   "invalid args `config` for command `imap_update_account`: command "
                   "imap_update_account missing required key config"}}));
  EXPECT_EQ(call("imap_add_account", json::object()),
            json({{"error",
                   "invalid args `config` for command `imap_add_account`: command "
                   "imap_add_account missing required key config"}}));
}

TEST_F(AccountCommands, ListShowsEveryAccountWholeAndAddAlwaysMakesANewId) {
  EXPECT_EQ(call("imap_list_accounts", json::object()), json::array());
  // A null config is accepted and gives an account of default values. Two equal adds make two
  // accounts, since nothing but the new id tells them apart.
  const std::string first = add(nullptr);
  const std::string second = add(nullptr);
  EXPECT_NE(first, second);
  json listed = call("imap_list_accounts", json::object());
  ASSERT_EQ(listed.size(), 2u);
  for (const json& account : listed) {
    // Fields without a value are listed as null instead of being left out, so an account has the
    // same 23 keys whatever was filled in.
    EXPECT_EQ(account.size(), 23u);
    EXPECT_EQ(account["account_type"], "standard");
    EXPECT_EQ(account["imap_tls"], true);
    EXPECT_EQ(account["imap_host"], nullptr);
    EXPECT_EQ(account["password"], "");
    // nlohmann sorts the keys of an object, so this prefix shows that no key comes before
    // `account_type` or between it and `caldav_url`.
    EXPECT_EQ(account.dump().rfind(R"({"account_type":"standard","caldav_url":null,)", 0), 0u);
  }
  const std::string third = add(page_config("Shown"));
  listed = call("imap_list_accounts", json::object());
  // Found by id, so the test does not depend on the order of the list.
  auto shown =
      std::find_if(listed.begin(), listed.end(), [&](const json& a) { return a["id"] == third; });
  ASSERT_NE(shown, listed.end());
  // The password is not in the saved row, but the list gives it back with the rest of the account.
  EXPECT_EQ((*shown)["password"], test::peer_value("dovecot", "ANY_USER_PASS"));
  EXPECT_EQ((*shown)["imap_port"], test::dovecot_port());
}

TEST_F(AccountCommands, AWriteWaitsOutABusyAccountsDatabase) {
  auto holder = core::open_accounts_db();
  ASSERT_TRUE(holder);
  // An exclusive transaction keeps other connections from writing until it is committed. The
  // thread below commits after a second, so the add has to wait for the lock rather than fail at
  // once.
  ASSERT_TRUE(holder->exec("BEGIN EXCLUSIVE").ok());
  std::thread release([&] {
    std::this_thread::sleep_for(1s);
    (void)holder->exec("COMMIT");
  });
  const std::string id = add(page_config("Busy"));
  // Joined before `holder` goes out of scope, as the thread uses it by reference. Destroying a
  // thread that was not joined would also end the process.
  release.join();
  EXPECT_TRUE(saved_row(id));
}

TEST_F(AccountCommands, AnAddOrUpdateThatCannotBeSavedFailsAndChangesNothing) {
  test::SmallDisk disk;
  // The small disk has to be mounted, which not every machine permits. The test is then skipped
  // with the reason.
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // Replaces the directory from SetUp before the first command runs, so the database is created on
  // the small disk. SetUp sets the variable again for the next test.
  setenv("XDG_DATA_HOME", disk.path().c_str(), 1);
  const std::string id = add(page_config("Kept"));
  disk.fill();

  // Uses call() and not add(), which expects an id in the reply. Only the start of the message is
  // compared, as the rest depends on the cause.
  json lost = call("imap_add_account", {{"config", page_config("Lost")}});
  ASSERT_TRUE(lost.contains("error")) << lost;
  EXPECT_EQ(lost["error"].get<std::string>().rfind("could not save the account: ", 0), 0u) << lost;
  // The keyring takes the new secrets before the row fails: they are put back as they were.
  json changed = page_config("Changed", "a-new-password");
  changed["oauth2_refresh_token"] = "a-token-it-never-had";
  json updated = call("imap_update_account", {{"accountId", id}, {"config", changed}});
  ASSERT_TRUE(updated.contains("error")) << updated;
  EXPECT_EQ(updated["error"].get<std::string>().rfind("could not save the account: ", 0), 0u);
  // The two fields cover both ways back: the password had an old value, which returns, and the
  // token had none, so its entry must be gone rather than empty.
  EXPECT_EQ(secret(id, "password"), test::peer_value("dovecot", "ANY_USER_PASS"));
  EXPECT_EQ(secret(id, "oauth2_refresh_token"), std::nullopt);

  json listed = call("imap_list_accounts", json::object());
  // The lost account is not left in memory either, and the kept one still has its old name there.
  ASSERT_EQ(listed.size(), 1u) << listed;
  EXPECT_EQ(listed[0]["name"], "Kept");
  disk.release();
  // Read from the database once there is room again: the failed update left the row as it was.
  EXPECT_EQ(records::account_config_from_json(*saved_row(id))->name, "Kept");
}

}  // namespace
}  // namespace zelvo::commands
