/*
 * Runs commands through invoke_dispatcher and checks when and how the caller is answered, then
 * checks the argument reader that commands use. A test first adds commands to the table of a
 * Dispatch, then calls one by name; the call yields whether the name was found and a recording
 * responder that holds the answer. Synchronous answers can be read at once, while asynchronous
 * ones arrive from a task, so a test has to wait for the responder before reading a value or an
 * error.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "support/recording_responder.h"

namespace zelvo::app {
namespace {

using nlohmann::json;
using test::RecordingResponder;

// Holds one table and one state per test, so commands added in one test are not seen by another.
// Each call gets a fresh responder, which keeps the answers of overlapping calls apart.
struct Dispatch {
  CommandTable table;
  BridgeState state = make_bridge_state({}, std::make_shared<BackendFactories>());

  std::pair<bool, std::shared_ptr<RecordingResponder>> call(const std::string& name, json args) {
    auto responder = std::make_shared<RecordingResponder>();
    bool handled = invoke_dispatcher(table, state, Call{name, std::move(args), "main", responder});
    return {handled, responder};
  }
};

TEST(Dispatcher, MatchesWholeNamesExactly) {
  Dispatch d;
  d.table.add("imap_list_mailboxes", Mode::kAsync,
              [](CommandContext&) -> Result<json> { return json::array(); });
  // Near misses of the one registered name: a letter short, other case, a character too many, and
  // empty. An unknown name must return false and leave the responder unanswered, so the caller can
  // still deal with the call itself.
  for (const char* name : {"imap_list_mailboxe", "IMAP_LIST_MAILBOXES", "imap_list_mailboxes_",
                           "Imap_list_mailboxes", ""}) {
    auto [handled, responder] = d.call(name, json::object());
    EXPECT_FALSE(handled) << name;
    EXPECT_FALSE(responder->answered()) << name;
  }
}

TEST(Dispatcher, SynchronousCommandAnswersBeforeReturning) {
  Dispatch d;
  std::thread::id ran_on;
  d.table.add("notify_center_clear", Mode::kSync, [&](CommandContext&) -> Result<json> {
    ran_on = std::this_thread::get_id();
    return json(nullptr);
  });
  auto [handled, responder] = d.call("notify_center_clear", json::object());
  EXPECT_TRUE(handled);
  ASSERT_TRUE(responder->answered());
  EXPECT_EQ(responder->value(), json(nullptr));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(Dispatcher, AsynchronousCommandsRunAsTasksAndMayAnswerInAnyOrder) {
  Dispatch d;
  // Atomic because the test thread sets it while the slow command spins on it in its own task.
  // Were tasks run strictly one at a time, "fast" could not answer before this is set.
  std::atomic<bool> release{false};
  d.table.add("slow", Mode::kAsync, [&](CommandContext&) -> Result<json> {
    while (!release) std::this_thread::yield();
    return json("slow");
  });
  d.table.add("fast", Mode::kAsync, [](CommandContext&) -> Result<json> { return json("fast"); });
  auto [slow_handled, slow] = d.call("slow", json::object());
  auto [fast_handled, fast] = d.call("fast", json::object());
  EXPECT_TRUE(slow_handled);
  EXPECT_TRUE(fast_handled);
  ASSERT_TRUE(fast->wait());
  EXPECT_FALSE(slow->answered());
  release = true;
  ASSERT_TRUE(slow->wait());
  EXPECT_EQ(slow->value(), json("slow"));
}

TEST(Dispatcher, ErrorTextRejectsTheCallUnchanged) {
  Dispatch d;
  // The error text carries no command name or prefix, unlike the text made for a command that
  // throws.
  d.table.add("imap_list_mailboxes", Mode::kAsync,
              [](CommandContext&) -> Result<json> { return err("account not found"); });
  auto [handled, responder] = d.call("imap_list_mailboxes", json{{"accountId", "x"}});
  ASSERT_TRUE(responder->wait());
  EXPECT_EQ(responder->error(), "account not found");
}

TEST(Dispatcher, ACommandThatThrowsIsRejectedWithTheReason) {
  Dispatch d;
  d.table.add("throws", Mode::kAsync,
              [](CommandContext&) -> Result<json> { throw std::runtime_error("out of range"); });
  // An int is no std::exception and has no what(), so the rejection ends after "failed" with no
  // reason.
  d.table.add("throws_sync", Mode::kSync, [](CommandContext&) -> Result<json> { throw 42; });
  auto [handled, responder] = d.call("throws", json::object());
  ASSERT_TRUE(responder->wait());
  EXPECT_EQ(responder->error(), "throws failed: out of range");
  auto [sync_handled, sync_responder] = d.call("throws_sync", json::object());
  ASSERT_TRUE(sync_responder->answered());
  EXPECT_EQ(sync_responder->error(), "throws_sync failed");
}

// Each argument reader against what the page may send.
TEST(ArgReader, ErrorsNameTheKeyTheCommandAndTheReason) {
  // The limits of u32 are probed from both sides: -1 is below zero, and 4294967296 is 2^32, one
  // more than the largest u32.
  json args = {{"accountId", "a"}, {"limit", -1},        {"big", 4294967296ULL}, {"flag", "yes"},
               {"uids", {"1", 2}}, {"nothing", nullptr}, {"ratio", 1.5},         {"count", 7}};
  ArgReader r(args, "imap_list_messages");
  EXPECT_EQ(*r.text("accountId"), "a");
  EXPECT_EQ(r.text("mailbox").error(),
            "invalid args `mailbox` for command `imap_list_messages`: command imap_list_messages "
            "missing required key mailbox");
  EXPECT_EQ(r.text("nothing").error(),
            "invalid args `nothing` for command `imap_list_messages`: invalid type: null, "
            "expected a string");
  EXPECT_EQ(r.u32("limit").error(),
            "invalid args `limit` for command `imap_list_messages`: invalid value: integer `-1`, "
            "expected u32");
  EXPECT_EQ(r.u32("big").error(),
            "invalid args `big` for command `imap_list_messages`: invalid value: integer "
            "`4294967296`, expected u32");
  EXPECT_EQ(*r.u32("count"), 7u);
  EXPECT_FALSE(r.optional_u32("absent")->has_value());
  // A null counts as absent for an optional reader, while the required reader above rejects the
  // same key as a wrong type.
  EXPECT_FALSE(r.optional_text("nothing")->has_value());
  EXPECT_EQ(r.boolean("flag").error(),
            "invalid args `flag` for command `imap_list_messages`: invalid type: string \"yes\", "
            "expected a boolean");
  EXPECT_EQ(r.texts("uids").error(),
            "invalid args `uids` for command `imap_list_messages`: invalid type: integer `2`, "
            "expected a string");
  EXPECT_DOUBLE_EQ(*r.f64("ratio"), 1.5);
  // An integer is accepted where a double is asked for: 7 reads as 7.0.
  EXPECT_DOUBLE_EQ(*r.f64("count"), 7.0);
}

}  // namespace
}  // namespace zelvo::app
