// The forwarding mail commands through the real dispatcher: arguments read in order with the
// system's error texts, the defaults they fill in, the locked look-up of the account, replies with
// sorted keys and null for no result.
#include "commands/imap_commands.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/dispatch_call.h"
#include "support/recording_responder.h"
#include "unit/commands/recording_mail.h"

namespace zelvo::commands {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::RecordingResponder;

constexpr const char* kId = "3f2b8c1e-6a4d-4e8f-9b1a-0c2d3e4f5a6b";

// One account, kId, whose mail backend is `mail`.
app::BridgeState state_with(std::shared_ptr<test::RecordingMail> mail) {
  auto factories = std::make_shared<app::BackendFactories>();
  // The factory ignores the settings and hands out the same shared object, so the test can set
  // canned results and read the noted calls on the very backend the commands use.
  factories->mail = [mail](const records::AccountConfig&) { return mail; };
  app::AccountMap map;
  records::AccountConfig config;
  config.id = kId;
  // Registration comes before the map is moved into the state; from then on the account is reached
  // through the state's lock.
  app::bridge_register_account(map, config, *factories);
  return app::make_bridge_state(std::move(map), factories);
}

class ImapCommands : public ::testing::Test {
 protected:
  void SetUp() override { register_imap_commands(table_); }

  // Starts a command and returns without waiting for its answer, which arrives later in the
  // responder. The lock test needs this, because its commands stay blocked while the test thread
  // goes on. The expectation covers only that the dispatcher accepted the call, not that the
  // command succeeded.
  std::shared_ptr<RecordingResponder> start(const std::string& name, json args) {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(
        app::invoke_dispatcher(table_, state_, app::Call{name, std::move(args), "main", responder}))
        << name;
    return responder;
  }

  // The command's reply: its value, or its error text as a JSON string under "error".
  json call(const std::string& name, json args) {
    return test::dispatch_call(table_, state_, name, std::move(args));
  }

  // Declared before state_ because members are initialised in declaration order and
  // state_with(mail_) needs the finished pointer.
  std::shared_ptr<test::RecordingMail> mail_ = std::make_shared<test::RecordingMail>();
  app::BridgeState state_ = state_with(mail_);
  app::CommandTable table_;
};

// Runs each case through the dispatcher and compares both the reply and the text the backend
// noted. The noted text shows defaults that the reply hides: a missing or null limit becomes 50,
// while an explicit 0 stays 0.
TEST_F(ImapCommands, EachCommandForwardsItsArgumentsWithTheirDefaults) {
  struct Case {
    const char* name;
    json args;
    std::string call;
    json reply;
  };
  // In the search cases an absent or null field is noted as none and an empty one as "", so the
  // two stay distinct on the way to the backend. The limit reaches up to 4294967295, the largest
  // 32-bit value. A missing or null recursive means false, and an unknown key such as extra is
  // ignored. Commands without a result reply null.
  const std::vector<Case> cases = {
      {"imap_list_messages",
       {{"mailbox", "INBOX"}},
       "list_messages(INBOX, none, 50)",
       json::array()},
      {"imap_list_messages",
       {{"mailbox", "INBOX"}, {"limit", nullptr}},
       "list_messages(INBOX, none, 50)",
       json::array()},
      {"imap_list_messages",
       {{"mailbox", "INBOX"}, {"limit", 0}},
       "list_messages(INBOX, none, 0)",
       json::array()},
      {"imap_list_messages",
       {{"mailbox", "INBOX"}, {"limit", 4294967295u}},
       "list_messages(INBOX, none, 4294967295)",
       json::array()},
      {"imap_search_messages", {{"q", "hi"}}, "search_messages(hi, none, [])", json::array()},
      {"imap_search_messages",
       {{"q", "hi"}, {"field", nullptr}, {"mailbox", nullptr}},
       "search_messages(hi, none, [])",
       json::array()},
      {"imap_search_messages",
       {{"q", "hi"}, {"field", ""}, {"mailbox", "Sent"}},
       "search_messages(hi, \"\", [Sent])",
       json::array()},
      {"imap_get_hierarchy_delimiter", json::object(), "get_hierarchy_delimiter()", "."},
      {"imap_set_flags",
       {{"mailbox", "INBOX"}, {"uid", "7"}, {"flags", {"Seen", "$Label1"}}},
       "set_flags(INBOX, 7, [Seen,$Label1])",
       nullptr},
      {"imap_set_flags_batch",
       {{"mailbox", "INBOX"}, {"uids", {"1", "2"}}, {"flags", json::array()}},
       "set_flags_batch(INBOX, [1,2], [])",
       nullptr},
      {"imap_delete_message",
       {{"mailbox", "INBOX"}, {"uid", "x"}},
       "delete_message(INBOX, x)",
       nullptr},
      {"imap_delete_messages_batch",
       {{"mailbox", "INBOX"}, {"uids", json::array()}},
       "delete_messages_batch(INBOX, [])",
       nullptr},
      {"imap_move_message",
       {{"mailbox", "INBOX"}, {"uid", "3"}, {"target", "Archive"}},
       "move_message(INBOX, 3, Archive)",
       nullptr},
      {"imap_move_messages_batch",
       {{"mailbox", "INBOX"}, {"uids", {"3", "4"}}, {"target", "Archive"}},
       "move_messages_batch(INBOX, [3,4], Archive)",
       nullptr},
      {"imap_copy_messages_batch",
       {{"mailbox", "INBOX"}, {"uids", {"5"}}, {"target", "Archive"}},
       "copy_messages_batch(INBOX, [5], Archive)",
       nullptr},
      {"imap_create_mailbox", {{"path", "A/B"}}, "create_mailbox(A/B)", nullptr},
      {"imap_delete_mailbox", {{"path", "A"}}, "delete_mailbox(A, false)", nullptr},
      {"imap_delete_mailbox",
       {{"path", "A"}, {"recursive", nullptr}},
       "delete_mailbox(A, false)",
       nullptr},
      {"imap_delete_mailbox",
       {{"path", "A"}, {"recursive", true}, {"extra", 1}},
       "delete_mailbox(A, true)",
       nullptr},
      {"imap_rename_mailbox", {{"from", "A"}, {"to", "B"}}, "rename_mailbox(A, B)", nullptr},
  };
  // Counts the calls expected so far. Comparing it after each case proves that one command makes
  // exactly one backend call, so back() belongs to the case at hand.
  size_t n = 0;
  for (const auto& c : cases) {
    // The copy gets the account id here, which keeps the shared argument out of the table above.
    json args = c.args;
    args["accountId"] = kId;
    EXPECT_EQ(call(c.name, args), c.reply) << c.name << " " << args;
    ASSERT_EQ(mail_->calls().size(), ++n);
    EXPECT_EQ(mail_->calls().back(), c.call) << c.name << " " << args;
  }
  // The cases above name thirteen different commands; imap_list_mailboxes, covered by the tests
  // below, is the fourteenth. A newly registered command makes this fail until the number is
  // raised.
  EXPECT_EQ(table_.size(), 14u);
}

// Compares the dumped text, not JSON values, because two JSON objects are equal whatever order
// their keys were written in. Fields left at their defaults must still appear, as empty lists,
// empty strings, zero or false.
TEST_F(ImapCommands, RepliesListEveryObjectsKeysInAscendingOrder) {
  mail::MailboxInfo inbox;
  inbox.path = "INBOX";
  inbox.name = "Inbox";
  inbox.mailbox_type = "inbox";
  // A nested mailbox, so that the order is checked inside children too. The 1 is the total and the
  // 0 the unseen count.
  inbox.children.push_back(mail::MailboxInfo{"INBOX/a", "a", "folder", 1, 0, {}, {}});
  mail_->mailboxes = {inbox};
  mail::MessageSummary summary;
  summary.uid = "9";
  summary.from = {{"Ann", "ann@example.org"}};
  mail_->summaries = {summary};

  EXPECT_EQ(call("imap_list_mailboxes", {{"accountId", kId}}).dump(),
            R"([{"attributes":[],"children":[{"attributes":[],"children":[],)"
            R"("mailbox_type":"folder","name":"a","path":"INBOX/a","total":1,"unseen":0}],)"
            R"("mailbox_type":"inbox","name":"Inbox","path":"INBOX","total":0,"unseen":0}])");
  EXPECT_EQ(call("imap_list_messages", {{"accountId", kId}, {"mailbox", "INBOX"}}).dump(),
            R"([{"cc":[],"date":"","flags":[],"from":[{"email":"ann@example.org","name":"Ann"}],)"
            R"("has_attachments":false,"mailbox":"","preview":"","size":0,"subject":"","to":[],)"
            R"("uid":"9"}])");
}

// Checks the error text for missing keys, null and values of the wrong kind. Keys are matched
// exactly, so account_id does not stand in for accountId, and an array of arguments has no named
// keys and counts as missing the first one.
TEST_F(ImapCommands, ArgumentErrorsNameTheKeyTheCommandAndTheReason) {
  struct Case {
    const char* name;
    json args;
    std::string error;  // the whole text, or its beginning when it ends in "..."
  };
  const std::string id = kId;
  // Some cases lack a later argument as well: the uids case has no flags, yet the error names
  // uids, because reading stops at the first bad argument in order. For limit, a whole number
  // outside 0 to 4294967295, such as -1 or 4294967296, is an invalid value, while 2.5 and "50" are
  // an invalid type.
  const std::vector<Case> cases = {
      {"imap_list_mailboxes", json::object(),
       "invalid args `accountId` for command `imap_list_mailboxes`: command imap_list_mailboxes "
       "missing required key accountId"},
      {"imap_list_messages", json::object(),
       "invalid args `accountId` for command `imap_list_messages`: command imap_list_messages "
       "missing required key accountId"},
      {"imap_list_messages", json::array({kId}),
       "invalid args `accountId` for command `imap_list_messages`: command imap_list_messages "
       "missing required key accountId"},
      {"imap_list_mailboxes",
       {{"accountId", nullptr}},
       "invalid args `accountId` for command `imap_list_mailboxes`: invalid type: null, expected a "
       "string"},
      {"imap_list_messages",
       {{"accountId", id}, {"mailbox", "INBOX"}, {"limit", -1}},
       "invalid args `limit` for command `imap_list_messages`: invalid value: ..."},
      {"imap_list_messages",
       {{"accountId", id}, {"mailbox", "INBOX"}, {"limit", 4294967296}},
       "invalid args `limit` for command `imap_list_messages`: invalid value: ..."},
      {"imap_list_messages",
       {{"accountId", id}, {"mailbox", "INBOX"}, {"limit", 2.5}},
       "invalid args `limit` for command `imap_list_messages`: invalid type: ..."},
      {"imap_list_messages",
       {{"accountId", id}, {"mailbox", "INBOX"}, {"limit", "50"}},
       "invalid args `limit` for command `imap_list_messages`: invalid type: ..."},
      {"imap_delete_mailbox",
       {{"accountId", id}, {"path", "A"}, {"recursive", "yes"}},
       "invalid args `recursive` for command `imap_delete_mailbox`: invalid type: ..."},
      {"imap_set_flags",
       {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", 7}, {"flags", {}}},
       "invalid args `uid` for command `imap_set_flags`: invalid type: integer `7`, expected a "
       "string"},
      {"imap_set_flags_batch",
       {{"accountId", id}, {"mailbox", "INBOX"}, {"uids", nullptr}},
       "invalid args `uids` for command `imap_set_flags_batch`: invalid type: null, expected a "
       "sequence"},
      {"imap_set_flags_batch",
       {{"accountId", id}, {"mailbox", "INBOX"}, {"uids", {"1"}}, {"flags", {"Seen", 1}}},
       "invalid args `flags` for command `imap_set_flags_batch`: invalid type: ..."},
      {"imap_rename_mailbox",
       {{"accountId", id}, {"from", "A"}},
       "invalid args `to` for command `imap_rename_mailbox`: command imap_rename_mailbox missing "
       "required key to"},
      {"imap_search_messages",
       {{"accountId", id}, {"q", "x"}, {"field", 3}},
       "invalid args `field` for command `imap_search_messages`: invalid type: ..."},
      {"imap_list_messages",
       {{"account_id", id}, {"mailbox", "INBOX"}},
       "invalid args `accountId` for command `imap_list_messages`: command imap_list_messages "
       "missing required key accountId"},
  };
  for (const auto& c : cases) {
    json reply = call(c.name, c.args);
    // Asserted before the key is read, so a command that wrongly succeeds is reported with its
    // reply.
    ASSERT_TRUE(reply.contains("error")) << c.name << " " << c.args << " answered " << reply;
    std::string error = reply["error"];
    if (c.error.ends_with("...")) {
      // Drops the three dots and searches backwards from position 0, which can match only at the
      // start; a result of 0 therefore means that the error begins with the given text.
      EXPECT_EQ(error.rfind(c.error.substr(0, c.error.size() - 3), 0), 0u) << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  // Arguments are checked before the backend is used, so none of the bad calls may have left a
  // trace.
  EXPECT_TRUE(mail_->calls().empty());
}

TEST_F(ImapCommands, AnUnknownIdIsAccountNotFoundAndABackendFailurePassesUnchanged) {
  std::string upper = kId;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The upper-case form of a registered id is unknown too: ids are compared letter by letter, with
  // no folding of case.
  for (const std::string& id : {std::string("nope"), upper, std::string("../x")}) {
    EXPECT_EQ(call("imap_list_mailboxes", {{"accountId", id}}),
              json({{"error", "account not found"}}));
    EXPECT_EQ(call("imap_delete_message", {{"accountId", id}, {"mailbox", "I"}, {"uid", "1"}}),
              json({{"error", "account not found"}}));
  }
  EXPECT_TRUE(mail_->calls().empty());

  // One command that returns a value and one that returns nothing must both pass the backend's
  // text on without adding a prefix.
  mail_->failure = "IMAP op timed out after retry";
  EXPECT_EQ(call("imap_list_mailboxes", {{"accountId", kId}}),
            json({{"error", "IMAP op timed out after retry"}}));
  EXPECT_EQ(call("imap_create_mailbox", {{"accountId", kId}, {"path", "X"}}),
            json({{"error", "IMAP op timed out after retry"}}));
}

TEST_F(ImapCommands, AnOperationHoldsTheReadLockSoAWriterAndLaterCommandsWait) {
  // Closed before the command starts; otherwise the listing could finish and release its lock
  // before the writer arrives.
  mail_->close_gate();
  auto listing = start("imap_list_messages", {{"accountId", kId}, {"mailbox", "INBOX"}});
  // Once the call is noted, the listing is inside the backend and holds the read lock. Starting
  // the writer earlier could let it take the lock first.
  ASSERT_TRUE(mail_->wait_calls(1));

  std::atomic<bool> wrote{false};
  std::thread writer([&] {
    // Blocks until the listing is done. The flag is set while the lock is held, so a true value
    // means the writer got in.
    auto accounts = state_.accounts->write();
    wrote = true;
  });
  while (state_.accounts->waiting() == 0) std::this_thread::sleep_for(1ms);
  // Started only after the writer is seen waiting, which fixes the order of the queue: listing,
  // writer, then this command.
  auto later = start("imap_get_hierarchy_delimiter", {{"accountId", kId}});
  // The later command queues behind the writer instead of joining the reader.
  while (state_.accounts->waiting() < 2) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(later->answered());
  // Still just the listing: the later command has not reached its backend, so it is held up by the
  // lock and not by the gate.
  EXPECT_EQ(mail_->calls().size(), 1u);

  // Lets the listing finish and give up the read lock, after which the writer and then the later
  // command can proceed. The join comes before the flag is checked, so the writer has certainly
  // ended by then.
  mail_->open_gate();
  writer.join();
  EXPECT_TRUE(wrote);
  ASSERT_TRUE(listing->wait());
  ASSERT_TRUE(later->wait());
  EXPECT_EQ(later->value(), json("."));
}

}  // namespace
}  // namespace zelvo::commands
