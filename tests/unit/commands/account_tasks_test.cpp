// The start-up task and a new account's background task over stand-in mail work: the order of
// the log lines, what gets indexed and which mailboxes get watched.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/startup_index.h"
#include "commands/imap_account_commands_tasks.h"
#include "core/app_log.h"
#include "support/fake_backends.h"

namespace zelvo::app {
namespace {

namespace fs = std::filesystem;

// Stand-in work: indexing answers per account name, listing answers what the test set, watching
// is written down as "<name>:<mailbox>".
struct FakeWork {
  // Results by account name; an account that is not listed here counts as indexed with 0 messages.
  std::map<std::string, Result<uint64_t>> indexed;
  Result<std::vector<std::string>> listed = std::vector<std::string>{};
  // Guards steps, since the hooks may run on a task's thread. The tests read steps without it,
  // which is sound only once the work has returned or been joined.
  std::mutex mutex;
  std::vector<std::string> steps;

  // The hooks capture this, so the FakeWork must outlive the work it hands out and any task still
  // using it. Each hook notes its step before it gives its result, so failed calls show up in
  // steps too.
  AccountMailWork work() {
    return {[this](const records::AccountConfig& c, std::stop_token) -> Result<uint64_t> {
              note("index " + c.name);
              auto it = indexed.find(c.name);
              return it == indexed.end() ? Result<uint64_t>(0) : it->second;
            },
            [this](const records::AccountConfig& c) {
              note("list " + c.name);
              return listed;
            },
            [this](const records::AccountConfig& c, const std::string& mailbox,
                   const platform::runtime::BroadcastSender&) -> Status {
              note("watch " + c.name + ":" + mailbox);
              return {};
            }};
  }
  void note(std::string step) {
    std::lock_guard lock(mutex);
    steps.push_back(std::move(step));
  }
};

// Only the id and the name are set: the map is keyed by the id, while the log lines and the fake's
// steps use the name.
records::AccountConfig account(const std::string& id, const std::string& name) {
  records::AccountConfig c;
  c.id = id;
  c.name = name;
  return c;
}

// Gives the suite its own log folder and lets each test read just the lines it caused. The log
// file is shared by all tests of the suite, so they are told apart by an offset taken in SetUp.
class AccountTasks : public ::testing::Test {
 protected:
  // The log file is opened by the first line of the process, in this folder.
  static void SetUpTestSuite() {
    // mkdtemp writes the final name over the X characters, so it needs a writable string. The
    // returned pointer leads into t, and assigning it to log_dir_ copies the text before t is
    // gone.
    std::string t = (fs::temp_directory_path() / "zelvo-account-tasks-XXXXXX").string();
    log_dir_ = mkdtemp(t.data());
    setenv("TMPDIR", log_dir_.c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(log_dir_); }
  void SetUp() override {
    // Logging one line first makes sure the file exists before its size is taken; the offset then
    // lies behind this line, so logged() leaves it out.
    core::app_log(
        core::log_category::system,
        "test " + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::ifstream in(core::app_log_path());
    std::stringstream s;
    s << in.rdbuf();
    log_offset_ = s.str().size();
  }
  // The messages of the lines logged since SetUp, without their time stamps.
  std::vector<std::string> logged() {
    std::ifstream in(core::app_log_path());
    std::stringstream s;
    s << in.rdbuf();
    // A line such as "[time] [BRIDGE] text" becomes "[BRIDGE] text": the cut is two characters
    // after the start of "] [", which keeps the second bracket.
    std::istringstream lines(s.str().substr(log_offset_));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(lines, line)) out.push_back(line.substr(line.find("] [") + 2));
    return out;
  }

  static inline std::string log_dir_;
  test::FakeFactories factories_;
  size_t log_offset_ = 0;
};

TEST_F(AccountTasks, StartupIndexesThenWatchesInboxOneAccountAfterAnother) {
  AccountMap map;
  bridge_register_account(map, account("id-1", "Work"), factories_.factories);
  BridgeState state = make_bridge_state(std::move(map), nullptr);
  {
    // The inner scope gives up write access to the accounts before the task below needs them. This
    // account joins after the state was made and must be picked up all the same.
    auto accounts = state.accounts->write();
    bridge_register_account(*accounts, account("id-2", "Home"), factories_.factories);
  }
  FakeWork fake;
  // Indexing fails for this account, yet its INBOX must still be watched.
  fake.indexed.emplace("Work", err("IMAP connect: Connection refused"));
  fake.indexed.emplace("Home", 1234u);
  startup_index_task(state, fake.work());

  // The map's order is not fixed: compare per account, then check the interleaving.
  std::vector<std::string> lines = logged();
  ASSERT_EQ(lines.size(), 4u);
  // A missing line gives 4, the number of lines, which is why the checks below ask for less than 4
  // before comparing positions.
  auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  const auto failed = at("[BRIDGE] Index failed for Work: IMAP connect: Connection refused");
  const auto work_idle = at("[BRIDGE] IDLE on INBOX for Work");
  const auto indexed = at("[BRIDGE] Indexed 1234 messages for Home");
  const auto home_idle = at("[BRIDGE] IDLE on INBOX for Home");
  ASSERT_LT(failed, 4);
  ASSERT_LT(work_idle, 4);
  ASSERT_LT(indexed, 4);
  ASSERT_LT(home_idle, 4);
  // Being direct neighbours shows that one account is finished before the next begins, whichever
  // comes first.
  EXPECT_EQ(work_idle, failed + 1);
  EXPECT_EQ(home_idle, indexed + 1);
  EXPECT_EQ(fake.steps.size(), 4u);
  for (const std::string name : {"Work", "Home"}) {
    auto index = std::find(fake.steps.begin(), fake.steps.end(), "index " + name);
    ASSERT_NE(index, fake.steps.end());
    ASSERT_NE(index + 1, fake.steps.end());
    EXPECT_EQ(*(index + 1), "watch " + name + ":INBOX");
  }
}

TEST_F(AccountTasks, StartupWithNoAccountWritesNothing) {
  BridgeState state = make_bridge_state({}, nullptr);
  FakeWork fake;
  startup_index_task(state, fake.work());
  EXPECT_TRUE(logged().empty());
  EXPECT_TRUE(fake.steps.empty());
}

TEST_F(AccountTasks, StartupSkipsAnAccountRemovedBeforeItsTurn) {
  AccountMap map;
  bridge_register_account(map, account("id-1", "First"), factories_.factories);
  bridge_register_account(map, account("id-2", "Second"), factories_.factories);
  BridgeState state = make_bridge_state(std::move(map), nullptr);
  FakeWork fake;
  auto work = fake.work();
  // Whichever account comes first removes the other one while it is indexed.
  auto index = work.index;
  // The original hook is captured by copy because work.index itself is being replaced. Write
  // access is taken in the middle of indexing, so the task must not hold on to the accounts during
  // that call.
  work.index = [&, index](const records::AccountConfig& c, std::stop_token stop) {
    auto accounts = state.accounts->write();
    accounts->erase(c.id == "id-1" ? "id-2" : "id-1");
    return index(c, std::move(stop));
  };
  startup_index_task(state, work);
  // One "index" and one "watch" step, both for the account that came first; the removed one leaves
  // neither a step nor a log line.
  EXPECT_EQ(fake.steps.size(), 2u);
  EXPECT_EQ(logged().size(), 2u);
}

TEST_F(AccountTasks, ANewAccountWatchesEverySelectableMailboxItListed) {
  FakeWork fake;
  // The third name must reach the watcher exactly as it was listed, without conversion.
  fake.listed = std::vector<std::string>{"INBOX", "Archive", "&ZeVnLIqe-"};
  commands::index_new_account_task(account("id-3", "New"), make_bridge_state({}, nullptr).events,
                                   fake.work());
  EXPECT_EQ(fake.steps, (std::vector<std::string>{"index New", "list New", "watch New:INBOX",
                                                  "watch New:Archive", "watch New:&ZeVnLIqe-"}));
  EXPECT_TRUE(logged().empty());
}

TEST_F(AccountTasks, ANewAccountWatchesInboxWhenNothingCanBeListedAndNothingForAnEmptyList) {
  FakeWork unreachable;
  unreachable.indexed.emplace("New", err("IMAP connect: Connection refused"));
  // A failed listing falls back to INBOX, whereas the empty list further down is a real answer and
  // starts no watcher.
  unreachable.listed = err("IMAP connect: Connection refused");
  commands::index_new_account_task(account("id-4", "New"), make_bridge_state({}, nullptr).events,
                                   unreachable.work());
  EXPECT_EQ(unreachable.steps,
            (std::vector<std::string>{"index New", "list New", "watch New:INBOX"}));

  FakeWork empty;
  commands::index_new_account_task(account("id-5", "New"), make_bridge_state({}, nullptr).events,
                                   empty.work());
  EXPECT_EQ(empty.steps, (std::vector<std::string>{"index New", "list New"}));
  EXPECT_TRUE(logged().empty());
}

// The state is ended (stop_and_join) while the first account is being indexed: the indexing that
// runs is waited for, and nothing starts after it, neither the next account nor a watcher.
TEST_F(AccountTasks, StoppingTheStateEndsBothTasksAfterTheIndexingUnderWay) {
  // Both tasks go through the same steps, each time with a fresh state, since a stopped one takes
  // no new tasks.
  for (const bool startup : {true, false}) {
    SCOPED_TRACE(startup ? "start-up" : "new account");
    AccountMap map;
    bridge_register_account(map, account("id-6", "Only"), factories_.factories);
    bridge_register_account(map, account("id-7", "Other"), factories_.factories);
    BridgeState state = make_bridge_state(std::move(map), nullptr);
    FakeWork fake;
    fake.listed = std::vector<std::string>{"INBOX"};
    auto work = fake.work();
    std::mutex mutex;
    // The _any variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any cv;
    bool indexing = false;
    // The indexing holds until it is asked to stop, as one blocked on a slow server would.
    work.index = [&, index = work.index](const records::AccountConfig& c, std::stop_token stop) {
      auto indexed = index(c, stop);
      std::unique_lock lock(mutex);
      indexing = true;
      cv.notify_all();
      // The condition is constantly false, so a notification cannot end this wait; only a stop
      // request does. Waiting releases the mutex, which lets the test thread see that indexing has
      // begun.
      cv.wait(lock, stop, [] { return false; });
      return indexed;
    };
    ASSERT_TRUE(state.tasks->spawn([&](std::stop_token stop) {
      if (startup) {
        startup_index_task(state, work, std::move(stop));
      } else {
        commands::index_new_account_task(account("id-8", "New"), state.events, work,
                                         std::move(stop));
      }
    }));
    {
      // Stopping before the hook has been entered could end the task with no step at all, so the
      // test waits until indexing is under way.
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return indexing; });
    }
    // Must come before the locals go out of scope, since the task refers to them. After the join
    // no other thread touches the fake, so its steps can be read without the lock.
    state.tasks->stop_and_join();
    EXPECT_EQ(state.tasks->running(), 0u);
    // More work was waiting, a second account in one case and a listed INBOX in the other, but
    // only the indexing under way left a step. Its result is not logged either.
    EXPECT_EQ(fake.steps.size(), 1u);
    EXPECT_TRUE(fake.steps.front().starts_with("index ")) << fake.steps.front();
    EXPECT_TRUE(logged().empty());
    // A stopped state refuses the task by returning false, and the body must not run.
    EXPECT_FALSE(state.tasks->spawn([](std::stop_token) { ADD_FAILURE() << "ran after stop"; }));
  }
}

}  // namespace
}  // namespace zelvo::app
