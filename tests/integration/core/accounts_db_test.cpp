// The accounts database against a real keyring daemon: secrets go to the keyring, rows keep them
// blank, start-up reads both back.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/saved_accounts.h"
#include "core/accounts_db.h"
#include "core/app_log.h"
#include "core/data_dir.h"
#include "dav/token_persist.h"
#include "support/fake_backends.h"
#include "support/peers.h"

namespace zelvo::app {
namespace {

namespace fs = std::filesystem;

// Gathers only what the command writes to standard output. The exit status is dropped, so a
// command that fails and one that prints nothing both give an empty string.
std::string run(const std::string& command) {
  std::array<char, 4096> buffer{};
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// Asks the separate secret-tool program, so the check does not lean on the keyring code under
// test. The user stands between single quotes in a shell command and so must hold none; the ids
// used here are hex digits and dashes.
std::string keyring_lookup(const std::string& user) {
  return run("secret-tool lookup service zelvo-desktop username '" + user + "'");
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives every test its own data directory and points XDG_DATA_HOME at it, so each one starts with
// no accounts database. The environment is set anew in SetUp because tests below change it.
class AccountsDb : public ::testing::Test {
 protected:
  void SetUp() override {
    test::use_keyring_peer();
    // Asked once per process: temp_directory_path reads TMPDIR, which the end of SetUp points into
    // root_. Asked again by a later test, it would name a directory that TearDown has removed, and
    // throw.
    static const fs::path base = fs::temp_directory_path();
    root_ = base / ("zelvo-accounts-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "tmp");
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Sets two secrets, the given password and a refresh token made from the id, so that a saved
  // account has both to hide. An id starting with 0b7e8c1e gets the name "Account 0b7e".
  static records::AccountConfig account(const std::string& id, const std::string& password) {
    records::AccountConfig c;
    c.id = id;
    c.name = "Account " + id.substr(0, 4);
    c.email = "user@example.org";
    c.username = "user";
    c.password = password;
    c.oauth2_refresh_token = "refresh-" + id;
    return c;
  }

  // Reads the raw JSON of the row over a fresh connection, not through load_account_config, which
  // would put the secrets back in. The row must exist: a missing one fails the expectation.
  std::string stored_text(const std::string& id) {
    auto db = core::open_accounts_db();
    auto stmt = db->prepare("SELECT config_json FROM accounts WHERE id = ?1");
    stmt->bind(1, id);
    EXPECT_TRUE(*stmt->step());
    return stmt->column_text(0);
  }

  fs::path root_;
};

TEST_F(AccountsDb, SecretsGoToTheKeyringAndRowsKeepThemBlank) {
  const std::string id = "7d1c3c52-5b5e-4a43-9a51-0d4f5b8a2c11";
  auto db = core::open_accounts_db();
  ASSERT_TRUE(db);
  ASSERT_TRUE(core::save_account_config(*db, account(id, "s3cret\"pw")));

  std::string text = stored_text(id);
  EXPECT_NE(text.find("\"password\":\"\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"oauth2_refresh_token\":null"), std::string::npos) << text;
  // Looks for the secret anywhere in the row, under whatever key. The search text stops before the
  // quote, since JSON would write that as \" and the full password would not match.
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(keyring_lookup("zelvo-account:" + id + ":password"), "s3cret\"pw");
  EXPECT_EQ(keyring_lookup("zelvo-account:" + id + ":oauth2_refresh_token"), "refresh-" + id);

  // A record read back without its secrets and saved again keeps the stored ones.
  auto reread = records::account_config_from_json(text);
  ASSERT_TRUE(reread);
  // The reread record has an empty password and no token. Saving it must count as "unchanged", not
  // as an order to clear them, or any save of a row as read would lose the secrets.
  ASSERT_TRUE(core::save_account_config(*db, *reread));
  auto loaded = core::load_account_config(*db, id);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->password, "s3cret\"pw");
  EXPECT_EQ(loaded->oauth2_refresh_token, "refresh-" + id);

  ASSERT_TRUE(core::delete_account(*db, id));
  // The lookup of the same entry gave the password above, so an empty answer now means that the
  // entry is gone.
  EXPECT_EQ(keyring_lookup("zelvo-account:" + id + ":password"), "");
}

TEST_F(AccountsDb, StartUpLoadsTheRowsThatParseAndMovesClearSecretsToTheKeyring) {
  const std::string a = "0b7e8c1e-1111-4c1a-8f00-000000000001";
  const std::string b = "0b7e8c1e-2222-4c1a-8f00-000000000002";
  auto db = core::open_accounts_db();
  ASSERT_TRUE(core::save_account_config(*db, account(a, "pw-a")));
  // An older row that still holds its password in clear, and one that does not parse.
  auto legacy = account(b, "pw-b");
  legacy.oauth2_refresh_token.reset();
  // Goes in by plain SQL, because save_account_config would move the password to the keyring and
  // leave nothing for start-up to move.
  auto insert = db->prepare("INSERT INTO accounts (id, config_json) VALUES (?1, ?2)");
  ASSERT_TRUE(insert->bind(1, b).bind(2, records::account_config_to_json(legacy)).run());
  auto broken = db->prepare("INSERT INTO accounts (id, config_json) VALUES ('x', '{\"id\":')");
  ASSERT_TRUE(broken->run());

  core::app_log("SYSTEM", "zelvo-all Desktop starting");
  test::FakeFactories fake;
  app::AccountMap map;
  // Three rows are stored. The one with cut-off JSON is skipped without stopping the load, so two
  // are counted.
  EXPECT_EQ(load_saved_accounts(map, fake.factories), 2u);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(a).config.password, "pw-a");
  EXPECT_EQ(map.at(b).config.password, "pw-b");

  EXPECT_EQ(stored_text(b).find("pw-b"), std::string::npos) << "the clear secret moved out";
  EXPECT_EQ(keyring_lookup("zelvo-account:" + b + ":password"), "pw-b");

  std::string log = read_file(core::app_log_path());
  EXPECT_NE(log.find("[BRIDGE] Loaded 2 saved accounts"), std::string::npos) << log;
  // Both ids begin with 0b7e, so both accounts bear this name and the line of either one satisfies
  // the check.
  EXPECT_NE(log.find("[BRIDGE]   Restoring: Account 0b7e (user@example.org)"), std::string::npos);
}

// The next start moves such a secret into the keyring, as StartUpLoadsTheRowsThatParseAndMoves-
// ClearSecretsToTheKeyring shows.
TEST_F(AccountsDb, UnreachableKeyringKeepsTheSecretInTheOwnerOnlyRow) {
  const std::string id = "5a0c9a30-3333-4c1a-8f00-000000000003";
  // No socket exists at this path, so a connection to the session bus fails.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root_ / "no-bus").string()).c_str(), 1);
  auto db = core::open_accounts_db();
  Status saved = core::save_account_config(*db, account(id, "waits-in-the-row"));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_NE(stored_text(id).find("waits-in-the-row"), std::string::npos);
  // Compares the whole mode, not just the owner's bits: one group or other bit would fail, as the
  // file now holds a secret in clear.
  EXPECT_EQ(
      fs::status(fs::path(core::imap_cache_dir()) / "accounts.db").permissions() & fs::perms::all,
      fs::perms::owner_read | fs::perms::owner_write);
}

// A refresh while the keyring is out of reach: the new tokens wait in the row with their expiry.
TEST_F(AccountsDb, UnreachableKeyringKeepsRefreshedTokensInTheRow) {
  const std::string id = "5a0c9a30-4444-4c1a-8f00-000000000004";
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root_ / "no-bus").string()).c_str(), 1);
  auto db = core::open_accounts_db();
  ASSERT_TRUE(core::save_account_config(*db, account(id, "pw")));
  dav::persist_refreshed_tokens_task(id, {"access-new", "refresh-new", 1900000000});
  const std::string text = stored_text(id);
  EXPECT_NE(text.find("access-new"), std::string::npos) << text;
  // The token saved first was "refresh-" plus the id, so only the refreshed one can match here.
  EXPECT_NE(text.find("refresh-new"), std::string::npos) << text;
  EXPECT_NE(text.find("1900000000"), std::string::npos) << text;
}

TEST_F(AccountsDb, AFileThatIsNoDatabaseDoesNotOpen) {
  fs::create_directories(core::imap_cache_dir());
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the open. SQLite reads a file's header only on first use, so the refusal needs more than a
  // bare open.
  std::ofstream(fs::path(core::imap_cache_dir()) / "accounts.db") << "not a database, not at all";
  EXPECT_FALSE(core::open_accounts_db().has_value());
}

// A relative XDG_DATA_HOME and an empty one both count as unset and fall back to .local/share
// under HOME; an absolute one is taken as it is. The variable is read on each call, so every
// change shows at once.
TEST_F(AccountsDb, DataDirectoryFollowsXdgRules) {
  setenv("HOME", (root_ / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", "relative/path", 1);
  EXPECT_EQ(core::imap_cache_dir(), (root_ / "home").string() + "/.local/share/zelvo/imap-cache");
  setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(core::imap_cache_dir(), (root_ / "home").string() + "/.local/share/zelvo/imap-cache");
  setenv("XDG_DATA_HOME", "/abs", 1);
  EXPECT_EQ(core::imap_cache_dir(), "/abs/zelvo/imap-cache");
}

}  // namespace
}  // namespace zelvo::app
