// Saved accounts survive a crash at any write: adding, updating and removing an account run in a
// child process that is killed just before its first, second, third... write to the accounts
// database (until one run finishes). After each kill the database passes SQLite's integrity check
// and the account is whole: saved with its settings and its password, or not saved at all.
//
// The keyring and the database cannot change together, so an update killed between them may pair
// the old settings with the new password; the row itself is always one of the two.
//
// Every step that touches the keyring runs in a child too: the parent keeps no bus connection and
// no threads, so that its forks are sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "core/accounts_db.h"
#include "core/data_dir.h"
#include "support/kill_vfs.h"
#include "support/peers.h"

namespace zelvo::core {
namespace {

namespace fs = std::filesystem;

records::AccountConfig account(const std::string& id, const std::string& name) {
  records::AccountConfig c;
  c.id = id;
  c.name = name;
  c.email = "crash@example.org";
  c.imap_host = "imap.example.org";
  c.username = "crash";
  c.password = "secret-" + name;
  return c;
}

// What is saved under `id`: "<name> <password> <email>", "none", or what went wrong.
std::string saved_now(const std::string& id) {
  return test::in_child([&]() -> std::string {
           auto db = open_accounts_db();
           if (!db) return "no database";
           auto loaded = load_account_config(*db, id);
           if (!loaded) {
             return loaded.error() == "account " + id + " is not saved"
                        ? "none"
                        : "error: " + loaded.error();
           }
           return loaded->name + " " + loaded->password + " " + loaded->email;
         })
      .output;
}

// Runs `step` in a child, unkilled; what it reports.
std::string run_step(const std::function<Status(platform::sqlite::Database&)>& step) {
  return test::in_child([&]() -> std::string {
           auto db = open_accounts_db();
           if (!db) return "no database";
           Status done = step(*db);
           return done ? "ok" : done.error();
         })
      .output;
}

struct Case {
  const char* name;
  // Saved before the change; none for an add.
  std::optional<std::string> before;
  std::function<Status(platform::sqlite::Database&, const std::string& id)> change;
  // What a reader may find after a kill.
  std::set<std::string> allowed;
  // What it finds once the change has run whole.
  std::string after;
};

class AccountCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    test::use_keyring_peer();
    root_ = fs::temp_directory_path() / ("zelvo-account-crash-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "tmp");
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string database() const { return imap_cache_dir() + "/accounts.db"; }

  void forget_database() const {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::remove((database() + suffix).c_str());
    }
  }

  fs::path root_;
};

TEST_F(AccountCrash, AddUpdateAndRemoveKilledAtAnyWriteLeaveNoAccountHalfSaved) {
  const std::string before = "Before secret-Before crash@example.org";
  const std::string after = "After secret-After crash@example.org";
  const std::vector<Case> cases = {
      {"add",
       std::nullopt,
       [](platform::sqlite::Database& db, const std::string& id) {
         return save_account_config(db, account(id, "After"));
       },
       {"none", after},
       after},
      {"update",
       "Before",
       [](platform::sqlite::Database& db, const std::string& id) {
         return save_account_config(db, account(id, "After"));
       },
       {before, after, "Before secret-After crash@example.org"},
       after},
      {"remove",
       "Before",
       [](platform::sqlite::Database& db, const std::string& id) { return delete_account(db, id); },
       {before, "none"},
       "none"},
  };
  for (const Case& c : cases) {
    int kills = 0;
    for (int nth = 1;; ++nth) {
      ASSERT_LT(nth, 1000) << c.name << " never finished";
      // A new id each time: the keyring outlives the deleted database.
      const std::string id = "crash-" + std::string(c.name) + "-" + std::to_string(nth);
      forget_database();
      if (c.before) {
        ASSERT_EQ(run_step([&](platform::sqlite::Database& db) {
                    return save_account_config(db, account(id, *c.before));
                  }),
                  "ok");
      }
      test::ChildEnd run = test::in_child([&]() -> std::string {
        test::kill_at_write(nth);
        auto db = open_accounts_db();
        if (!db) return "no database";
        Status done = c.change(*db, id);
        return done ? "ok" : done.error();
      });
      if (!run.killed) {
        ASSERT_EQ(run.output, "ok") << c.name;
        EXPECT_EQ(saved_now(id), c.after) << c.name;
        break;
      }
      ++kills;
      EXPECT_EQ(test::integrity_of(database()), "ok") << c.name << ", killed before write " << nth;
      const std::string found = saved_now(id);
      EXPECT_TRUE(c.allowed.contains(found))
          << c.name << ", killed before write " << nth << ": " << found;
    }
    EXPECT_GT(kills, 0) << c.name;
  }
}

}  // namespace
}  // namespace zelvo::core
