// The fourteen forwarding mail commands through the real dispatcher on an IMAP account of the
// Dovecot peer: each answers its result shape (arrays of sorted-key objects, the delimiter as a
// string, null for no result), and server failures come back as their text.
#include "commands/imap_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/uuid.h"
#include "mail/imap/adapter.h"
#include "mail/imap/pool_registry.h"
#include "support/dispatch_call.h"
#include "support/dovecot_env.h"
#include "support/mail_seeding.h"

namespace zelvo::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Runs the forwarding mail commands through a command table against one mailbox user on a live
// Dovecot server. SetUp builds a bridge state holding a single account whose backend is a real
// IMAP adapter, and the test sends its commands through that state and table. The test is one
// continuous story: it seeds five messages, then lists, flags, searches, copies, moves and deletes
// them. Later steps name literal UIDs that depend on what earlier steps left behind, so the order
// of the steps matters.
class ForwardingCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    test::trust_dovecot_ca();
    data_ = fs::temp_directory_path() / ("zelvo-forwarding-" + std::to_string(getpid()));
    // Set before the state is built, so that data goes to a folder named after this process, which
    // TearDown can remove whole.
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
    user_ = test::own_user("forwarding");
    auto factories = std::make_shared<app::BackendFactories>();
    factories->mail = [](const records::AccountConfig& c) {
      return std::make_shared<mail::ImapAdapter>(c);
    };
    app::AccountMap map;
    app::bridge_register_account(map, test::dovecot_account(id_, user_, test::dovecot_port()),
                                 *factories);
    state_.emplace(app::make_bridge_state(std::move(map), factories));
    register_imap_commands(table_);
  }
  void TearDown() override {
    mail::close_pool(id_);
    fs::remove_all(data_);
  }

  // Writes the account's id into the arguments, replacing any given there, so tests name only a
  // command's own arguments. A command without arguments gets an empty object.
  json call(const std::string& name, json args) {
    args["accountId"] = id_;
    return test::dispatch_call(table_, *state_, name, std::move(args), 90s);
  }

  // The UIDs of the mailbox's newest messages, highest first.
  std::vector<std::string> uids(const std::string& mailbox) {
    // An error reply is an object holding a text, so m["uid"] would throw on it; a failed listing
    // therefore cannot pass for an empty mailbox.
    std::vector<std::string> out;
    for (const json& m : call("imap_list_messages", {{"mailbox", mailbox}}))
      out.push_back(m["uid"]);
    return out;
  }

  // items() walks the object in sorted key order, so expected lists have to be alphabetical; a
  // missing key and an extra one both fail the comparison.
  static std::vector<std::string> keys(const json& object) {
    std::vector<std::string> out;
    for (const auto& [k, v] : object.items()) out.push_back(k);
    return out;
  }

  const std::string id_ = base::new_uuid_v4();
  fs::path data_;
  std::string user_;
  // Empty until SetUp has filled the account map; call() dereferences it without a check.
  std::optional<app::BridgeState> state_;
  app::CommandTable table_;
};

TEST_F(ForwardingCommands, EveryCommandAnswersItsShapeAgainstTheServer) {
  {
    auto seed = test::open_session(test::dovecot_params(user_, test::dovecot_port()));
    ASSERT_NE(seed, nullptr);
    std::vector<std::string> messages;
    for (int i = 1; i <= 5; ++i)
      messages.push_back(test::small_message("note " + std::to_string(i)));
    // The literal UIDs below rest on this: five messages in a fresh INBOX get UIDs 1 to 5, in the
    // order of the vector.
    ASSERT_TRUE(test::append_together(*seed, "INBOX", messages).ok());
  }

  json mailboxes = call("imap_list_mailboxes", json::object());
  ASSERT_TRUE(mailboxes.is_array()) << mailboxes;
  auto inbox = std::find_if(mailboxes.begin(), mailboxes.end(),
                            [](const json& m) { return m["path"] == "INBOX"; });
  ASSERT_NE(inbox, mailboxes.end()) << mailboxes;
  EXPECT_EQ(keys(*inbox), (std::vector<std::string>{"attributes", "children", "mailbox_type",
                                                    "name", "path", "total", "unseen"}));
  EXPECT_EQ(call("imap_get_hierarchy_delimiter", json::object()), "/");

  json listed = call("imap_list_messages", {{"mailbox", "INBOX"}, {"limit", 2}});
  ASSERT_EQ(listed.size(), 2u) << listed;
  EXPECT_EQ(keys(listed[0]),
            (std::vector<std::string>{"cc", "date", "flags", "from", "has_attachments", "mailbox",
                                      "preview", "size", "subject", "to", "uid"}));
  // With a limit of 2 out of five messages, the newest two come back, highest UID first.
  EXPECT_EQ(listed[0]["uid"], "5");
  EXPECT_EQ(listed[1]["uid"], "4");

  EXPECT_EQ(call("imap_set_flags", {{"mailbox", "INBOX"}, {"uid", "5"}, {"flags", {"Flagged"}}}),
            nullptr);
  EXPECT_EQ(call("imap_set_flags_batch",
                 {{"mailbox", "INBOX"}, {"uids", {"3", "4"}}, {"flags", {"Seen"}}}),
            nullptr);
  json found = call("imap_search_messages", {{"q", "note 3"}, {"mailbox", "INBOX"}});
  ASSERT_TRUE(found.is_array()) << found;
  ASSERT_EQ(found.size(), 1u) << found;
  EXPECT_EQ(found[0]["uid"], "3");

  EXPECT_EQ(call("imap_create_mailbox", {{"path", "Archive"}}), nullptr);
  EXPECT_EQ(call("imap_copy_messages_batch",
                 {{"mailbox", "INBOX"}, {"uids", {"1"}}, {"target", "Archive"}}),
            nullptr);
  EXPECT_EQ(call("imap_move_message", {{"mailbox", "INBOX"}, {"uid", "2"}, {"target", "Archive"}}),
            nullptr);
  EXPECT_EQ(call("imap_move_messages_batch",
                 {{"mailbox", "INBOX"}, {"uids", {"3"}}, {"target", "Archive"}}),
            nullptr);
  // Archive numbers its messages by arrival: the copy of 1 gets UID 1, then the moved 2 and 3 get
  // 2 and 3. They match the INBOX numbers only because of that order.
  EXPECT_EQ(uids("Archive"), (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(call("imap_delete_message", {{"mailbox", "Archive"}, {"uid", "3"}}), nullptr);
  EXPECT_EQ(call("imap_delete_messages_batch", {{"mailbox", "Archive"}, {"uids", {"2"}}}), nullptr);
  EXPECT_EQ(uids("Archive"), (std::vector<std::string>{"1"}));
  // Copying left 1 in place, while moving took 2 and 3 away.
  EXPECT_EQ(uids("INBOX"), (std::vector<std::string>{"5", "4", "1"}));

  EXPECT_EQ(call("imap_rename_mailbox", {{"from", "Archive"}, {"to", "Old"}}), nullptr);
  EXPECT_EQ(call("imap_delete_mailbox", {{"path", "Old"}, {"recursive", true}}), nullptr);
  mailboxes = call("imap_list_mailboxes", json::object());
  EXPECT_EQ(
      std::count_if(mailboxes.begin(), mailboxes.end(),
                    [](const json& m) { return m["path"] == "Old" || m["path"] == "Archive"; }),
      0);

  // A failure of the server reaches the page as its text.
  json missing = call("imap_create_mailbox", {{"path", "INBOX"}});
  // INBOX already exists, so the server has to refuse; rfind with position 0 tests for a prefix,
  // leaving the server's own wording free.
  ASSERT_TRUE(missing.contains("error")) << missing;
  EXPECT_EQ(missing["error"].get<std::string>().rfind("no response: ", 0), 0u) << missing;
}

}  // namespace
}  // namespace zelvo::commands
