// An account added while no keyring can be reached: the add succeeds, the password waits in the
// owner-only accounts.db instead of being lost, and after a restart the account logs in; the
// restart leaves it there until a keyring takes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/saved_accounts.h"
#include "commands/imap_account_commands.h"
#include "core/accounts_db.h"
#include "core/data_dir.h"
#include "mail/idle/watcher_registry.h"
#include "mail/imap/adapter.h"
#include "mail/imap/adapter_indexing.h"
#include "mail/imap/pool_registry.h"
#include "support/dispatch_call.h"
#include "support/dovecot_env.h"
#include "support/fake_backends.h"

namespace zelvo::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

TEST(AccountWithoutAKeyring, KeepsItsPasswordInTheRowSoThatItLogsInAfterARestart) {
  // Before the first keyring call: no bus address, no display to start one with, and a runtime
  // folder without a bus socket.
  std::string t = (fs::temp_directory_path() / "zelvo-keyring-down-XXXXXX").string();
  const fs::path base = mkdtemp(t.data());
  fs::create_directories(base / "run");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv("DISPLAY");
  ::setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
  ::setenv("TMPDIR", base.c_str(), 1);
  test::trust_dovecot_ca();
  const std::string user = test::own_user("keyring-down");
  const std::string password = test::peer_value("dovecot", "ANY_USER_PASS");

  test::FakeFactories factories;
  app::BridgeState state = app::make_bridge_state(
      {},
      std::shared_ptr<const app::BackendFactories>(std::shared_ptr<void>(), &factories.factories));
  app::CommandTable table;
  register_imap_account_commands(table, app::imap_account_mail_work());
  json reply = test::dispatch_call(table, state, "imap_add_account",
                                   {{"config",
                                     {{"name", "No keyring"},
                                      {"imap_host", "127.0.0.1"},
                                      {"imap_port", test::dovecot_port()},
                                      {"username", user},
                                      {"password", password}}}},
                                   60s);
  ASSERT_TRUE(reply.contains("id")) << reply;
  const std::string id = reply["id"];
  struct stat file {};
  ASSERT_EQ(::stat((fs::path(core::imap_cache_dir()) / "accounts.db").c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);

  // The restart: the saved accounts read back into a fresh map.
  app::AccountMap restarted;
  ASSERT_EQ(app::load_saved_accounts(restarted, factories.factories), 1u);
  const app::AccountEntry* entry = app::bridge_find_account(restarted, id);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->config.password, password);
  state.tasks->stop_and_join();
  mail::stop_watching_account(id);
  mail::close_pool(id);
  auto indexed = mail::index_account_mailboxes(mail::ImapAdapter(entry->config));
  EXPECT_TRUE(indexed.ok()) << indexed.error();

  auto db = core::open_accounts_db();
  ASSERT_TRUE(db);
  auto stored = core::load_account_config(*db, id);
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored->password, password) << "still waiting for a keyring";
  mail::close_pool(id);
  fs::remove_all(base);
}

}  // namespace
}  // namespace zelvo::commands
