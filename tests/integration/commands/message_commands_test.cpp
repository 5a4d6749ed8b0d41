// The message commands through the real dispatcher, against Dovecot and the SMTP server: message
// detail and parts, appends from page base64, trash resolution, drafts and sending.
#include "commands/imap_commands.h"
#include "commands/imap_message_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "mail/imap/adapter.h"
#include "mail/imap/pool_registry.h"
#include "platform/codec/base64.h"
#include "support/dispatch_call.h"
#include "support/dovecot_env.h"
#include "support/hostile_imap_server.h"
#include "support/mail_account.h"
#include "support/own_peer.h"
#include "support/peers.h"
#include "support/rawlog.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Checks the message commands from both ends: a command goes through the table and the state, and
// its effect is then looked up on the server, in the SMTP spool or through another command. The
// fixture holds one account; tests that need another server or other credentials swap or add an
// entry in the state's account map before calling. Beyond the results, the tests pin down which
// argument is checked first, what is served without a new fetch, and that waiting for a server
// does not block account changes.
constexpr const char* kWithAttachment =
    "From: Anna <anna@example.com>\r\n"
    "To: Bob <bob@example.com>\r\n"
    "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n"
    "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Sch=C3=B6n\r\n"
    "--b1\r\n"
    "Content-Type: application/octet-stream; name=\"four.bin\"\r\n"
    "Content-Disposition: attachment; filename=\"four.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAEC/w==\r\n"
    "--b1--\r\n";

// Adds the command side to MailAccount: a table with the message commands and a state with one
// account, next to the direct server access of the base.
class MessageCommands : public MailAccount {
 protected:
  void SetUp() override {
    MailAccount::SetUp();
    fs::create_directories(data_dir + "/zelvo/imap-cache");
    commands::register_imap_message_commands(table_);
    records::AccountConfig config = dovecot_account(id, user, dovecot_port());
    config.smtp_host = "127.0.0.1";
    config.smtp_port = static_cast<uint16_t>(std::stoi(peer_value("smtp", "SMTP_PORT")));
    app::AccountMap accounts;
    // The entry is put together by hand with its adapter, which is why the state can be made
    // without any backend factories.
    accounts[id] =
        app::AccountEntry{config, std::make_shared<mail::ImapAdapter>(config), nullptr, nullptr};
    state_ = app::make_bridge_state(std::move(accounts), nullptr);
  }

  // Leaves the arguments as they are and adds no account id, so tests can name an unknown account
  // or pass credentials instead.
  json call(const std::string& name, json args) {
    return dispatch_call(table_, state_, name, std::move(args), 60s);
  }

  // Stores a message without going through the commands and returns its UID. The UID is the second
  // argument of the APPENDUID response code, after the UIDVALIDITY. A failed append or a reply
  // without a code gives 0, which no IMAP message has as its UID.
  uint32_t append_raw(const std::string& mailbox, const std::string& raw) {
    auto appended = direct().append(mailbox, "", "", raw);
    EXPECT_TRUE(appended.ok());
    if (!appended.ok() || !appended->completion.code) return 0;
    return static_cast<uint32_t>(appended->completion.code->args[1].number);
  }

  // Reads the whole message back through the special part id "raw". An error reply has no
  // data_base64 and so ends as an empty string, as do undecodable data; comparing with the
  // expected bytes then fails.
  std::string stored(const std::string& mailbox, uint32_t uid) {
    json part =
        call("imap_get_attachment",
             {{"accountId", id}, {"mailbox", mailbox}, {"uid", text_of(uid)}, {"partId", "raw"}});
    auto bytes = platform::codec::base64_decode_any_text(part.value("data_base64", ""));
    return bytes.ok() ? *bytes : "";
  }

  app::CommandTable table_;
  // Starts with no accounts because the account's id and ports are only put together in SetUp,
  // which replaces this value.
  app::BridgeState state_ = app::make_bridge_state({}, nullptr);
};

TEST_F(MessageCommands, MessageDetailHasTheThirteenKeysWithDecodedTexts) {
  uint32_t uid = append_raw("INBOX", kWithAttachment);
  json args = {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", text_of(uid)}};
  json detail = call("imap_get_message", args);
  ASSERT_FALSE(detail.contains("error")) << detail;
  std::vector<std::string> keys;
  for (const auto& [key, _] : detail.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"attachments", "bcc", "cc", "date", "flags", "from",
                                            "headers", "html_body", "mailbox", "subject",
                                            "text_body", "to", "uid"}));
  // The subject is sent as a Q-encoded word and the body as quoted-printable; both must reach the
  // page as plain UTF-8 text.
  EXPECT_EQ(detail["subject"], "Grüße");
  EXPECT_NE(detail["text_body"].get<std::string>().find("Schön"), std::string::npos);
  EXPECT_EQ(detail["from"], json::parse(R"([{"email":"anna@example.com","name":"Anna"}])"));
  EXPECT_EQ(detail["uid"], text_of(uid));
  // The message has no Bcc header, and the page still gets an empty list instead of null or a
  // missing key.
  EXPECT_EQ(detail["bcc"], json::array());
  EXPECT_TRUE(detail.at("headers").is_array());
  ASSERT_EQ(detail.at("attachments").size(), 1u) << detail.at("attachments");
  json again = call("imap_get_message", args);
  // Flags, headers and date are not among the compared keys, so this loop says nothing about them.
  for (const char* key : {"subject", "from", "to", "attachments", "text_body", "html_body"}) {
    EXPECT_EQ(again.at(key), detail.at(key)) << "the second answer (from the cache): " << key;
  }

  json none =
      call("imap_get_message", {{"accountId", "nobody"}, {"mailbox", "INBOX"}, {"uid", "1"}});
  EXPECT_EQ(none, json({{"error", "account not found"}}));
}

// Moves on by one character after each match, so overlapping matches count too: "aa" occurs twice
// in "aaa". An empty needle would count once per character and once more at the end.
size_t occurrences(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST_F(MessageCommands, AListedMessageIsFetchedOnceAndThenServedFromTheCache) {
  // A server of our own, whose raw user's wire is logged.
  OwnPeer dovecot("dovecot", "mailcmd-get-message-rawlog");
  ASSERT_TRUE(dovecot.start());
  records::AccountConfig config = dovecot_account(
      id, dovecot.value("USER_RAW"), static_cast<uint16_t>(std::stoi(dovecot.value("IMAP_PORT"))));
  config.password = dovecot.value("PASS_RAW");
  app::AccountMap accounts;
  accounts[id] =
      app::AccountEntry{config, std::make_shared<mail::ImapAdapter>(config), nullptr, nullptr};
  // Replaces the fixture's account under the same id, so the calls below reach the logged server
  // and not the shared one.
  state_ = app::make_bridge_state(std::move(accounts), nullptr);
  // SetUp registers only the message commands; imap_list_messages, needed below to learn the UID,
  // comes with this second set.
  commands::register_imap_commands(table_);
  ASSERT_TRUE(call("imap_append_message",
                   {{"accountId", id},
                    {"mailbox", "INBOX"},
                    {"rawRfc822Base64", platform::codec::base64_encode(kWithAttachment)}})
                  .is_null());
  json listed = call("imap_list_messages", {{"accountId", id}, {"mailbox", "INBOX"}});
  ASSERT_EQ(listed.size(), 1u) << listed;
  const std::string uid = listed[0]["uid"];
  // The trailing space ties the match to this one UID: for UID 1, neither "UID FETCH 12 " nor a
  // range such as "UID FETCH 1:5 " is counted.
  const std::string fetch = "UID FETCH " + uid + " ";

  json args = {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", uid}};
  json first = call("imap_get_message", args);
  ASSERT_EQ(first["subject"], "Grüße") << first;
  mail::close_pool(id);  // the sessions end, so their logs are complete
  const std::string before = rawlog_client_wire(dovecot.value("RAWLOG_DIR"));
  ASSERT_EQ(occurrences(before, fetch), 1u) << before;

  json second = call("imap_get_message", args);
  EXPECT_EQ(second["subject"], "Grüße");
  EXPECT_EQ(second["attachments"], first["attachments"]);
  // Closed once more so that whatever the second call may have sent is in the log before it is
  // read.
  mail::close_pool(id);
  const std::string after = rawlog_client_wire(dovecot.value("RAWLOG_DIR"));
  // The count covers both openings, since the log folder is the same: still 1 means that the
  // second opening added no fetch.
  EXPECT_EQ(occurrences(after, fetch), 1u) << "the second opening sent a FETCH:\n" << after;
}

TEST_F(MessageCommands, AttachmentBytesAndTheRawMessage) {
  uint32_t uid = append_raw("INBOX", kWithAttachment);
  json detail =
      call("imap_get_message", {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", text_of(uid)}});
  ASSERT_EQ(detail["attachments"].size(), 1u) << detail;
  std::string part_id = detail["attachments"][0]["id"];
  json part =
      call("imap_get_attachment",
           {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", text_of(uid)}, {"partId", part_id}});
  // The size counts decoded bytes, not base64 characters: eight characters with two of padding
  // make 2 * 3 - 2 = 4 bytes.
  EXPECT_EQ(part, json({{"data_base64", "AAEC/w=="}, {"size", 4}}));
  EXPECT_EQ(stored("INBOX", uid), kWithAttachment);

  // A number fails when the arguments are read, and the error names the argument. The text "x1"
  // below has the right type and fails only when it is parsed as a part number, hence the
  // different error.
  json bad = call("imap_get_attachment",
                  {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", text_of(uid)}, {"partId", 1}});
  EXPECT_NE(bad.value("error", "").find("invalid args `partId`"), std::string::npos) << bad;
  json junk =
      call("imap_get_attachment",
           {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", text_of(uid)}, {"partId", "x1"}});
  EXPECT_EQ(junk, json({{"error", "invalid part_id"}}));
}

TEST_F(MessageCommands, AppendDecodesEveryPageFormAndKeepsTheBytes) {
  // The two high bytes begin at offset 18, a multiple of three, so they open a base64 group: it
  // reads "-_8N" in the URL-safe alphabet and "+/8N" in the standard one. They are not valid UTF-8
  // either, so a conversion to text on the way would show in the stored bytes.
  const std::string raw = "Subject: appended \xfb\xff\r\n\r\nbody\r\n";
  std::string url_safe =
      platform::codec::base64_encode(raw, platform::codec::Base64Form::url_safe_no_pad);
  ASSERT_EQ(url_safe.find('='), std::string::npos);
  json done = call("imap_append_message", {{"accountId", id},
                                           {"mailbox", "INBOX"},
                                           {"rawRfc822Base64", url_safe},
                                           {"flags", {"Seen", "custom1"}}});
  EXPECT_EQ(done, json(nullptr));
  std::vector<uint32_t> uids = search("INBOX", "SUBJECT appended");
  ASSERT_EQ(uids.size(), 1u);
  EXPECT_EQ(stored("INBOX", uids[0]), raw);
  auto flags = flags_of("INBOX", uids[0]);
  // The page names the system flag without its backslash and the server has it as \Seen; the
  // keyword custom1 stays as it was given.
  EXPECT_NE(std::find(flags.begin(), flags.end(), "\\Seen"), flags.end());
  EXPECT_NE(std::find(flags.begin(), flags.end(), "custom1"), flags.end());

  struct Case {
    json args;
    std::string error_prefix;
  };
  // The first two carry one padding sign too many and a trailing newline. The third has bad base64
  // as well as an unknown account and must report the account, which fixes the order of the
  // checks. The last gives flags as a text where a list is expected.
  std::vector<Case> cases = {
      {{{"accountId", id}, {"mailbox", "INBOX"}, {"rawRfc822Base64", "aGk=="}}, "invalid base64: "},
      {{{"accountId", id}, {"mailbox", "INBOX"}, {"rawRfc822Base64", "aGk=\n"}},
       "invalid base64: "},
      {{{"accountId", "nobody"}, {"mailbox", "INBOX"}, {"rawRfc822Base64", "aGk=="}},
       "account not found"},
      {{{"accountId", id}, {"mailbox", "INBOX"}, {"rawRfc822Base64", "aGk="}, {"flags", "Seen"}},
       "invalid args `flags` for command `imap_append_message`"},
  };
  for (const auto& c : cases) {
    json reply = call("imap_append_message", c.args);
    // A call that succeeded would answer null, on which value() throws, so an accepted bad input
    // cannot slip through here.
    EXPECT_EQ(reply.value("error", "").rfind(c.error_prefix, 0), 0u) << c.args << " -> " << reply;
  }
  EXPECT_EQ(search("INBOX", "ALL").size(), 1u) << "no failed call stored anything";
}

TEST_F(MessageCommands, TrashIsAnsweredDecodedOrNull) {
  json first = call("imap_resolve_trash", {{"accountId", id}});
  // Whether a new user already has a trash mailbox is up to the server. If there is none, one is
  // created under its modified UTF-7 name, as IMAP writes mailbox names, and must be found and
  // answered as readable text.
  if (first.is_null()) {
    run("CREATE \"Gel&APY-schte Elemente\"");
    EXPECT_EQ(call("imap_resolve_trash", {{"accountId", id}}), json("Gelöschte Elemente"));
  } else {
    EXPECT_TRUE(first.is_string()) << first;
  }
  EXPECT_EQ(call("imap_resolve_trash", {{"accountId", "nobody"}}),
            json({{"error", "account not found"}}));
}

// Builds a message as the page sends it. Its inner accountId is deliberately not a real one: the
// commands go by the outer accountId. Without the save flag the message lacks a field that sending
// requires.
json page_message(const std::string& subject, bool with_save_flag = true) {
  json msg = {{"from", {{"name", "Anna"}, {"email", "anna@example.com"}}},
              {"to", json::array({{{"name", "One"}, {"email", "one@example.org"}}})},
              {"cc", json::array()},
              {"bcc", json::array()},
              {"subject", subject},
              {"text_body", "plain\r\n"},
              {"html_body", ""},
              {"accountId", "ignored"}};
  if (with_save_flag) msg["save_to_sent"] = false;
  return msg;
}

TEST_F(MessageCommands, DraftReplacedLeavesOneDraft) {
  json first = call("imap_save_draft", {{"accountId", id}, {"msg", page_message("draft one")}});
  ASSERT_TRUE(first.contains("uid") && first["uid"].is_string()) << first;
  std::string mailbox = first["mailbox"];
  // The UID goes back as the text the first answer gave. Saving with replaceUid must store the new
  // draft and remove the old one, so the mailbox ends with one message, holding the second
  // subject.
  json second =
      call("imap_save_draft",
           {{"accountId", id}, {"msg", page_message("draft two")}, {"replaceUid", first["uid"]}});
  ASSERT_TRUE(second.contains("uid")) << second;
  EXPECT_EQ(second["mailbox"], mailbox);
  EXPECT_EQ(search(mailbox, "ALL").size(), 1u);
  EXPECT_EQ(count(mailbox, "draft two"), 1u);

  // Both the account and the message are wrong here, and the message is reported: saving a draft
  // reads its arguments before it looks for the account. Sending does it the other way round.
  json bad = page_message("x");
  bad.erase("subject");
  EXPECT_EQ(call("imap_save_draft", {{"accountId", "nobody"}, {"msg", bad}}),
            json({{"error",
                   "invalid args `msg` for command `imap_save_draft`: missing field `subject`"}}));
  // UIDs travel as texts, so the number 5 is refused as an argument even though it could be a UID.
  EXPECT_EQ(
      call("imap_save_draft", {{"accountId", id}, {"msg", page_message("x")}, {"replaceUid", 5}})
          .value("error", "")
          .rfind("invalid args `replaceUid`", 0),
      0u);
}

// Returns the full text of the first .eml file in the SMTP server's spool that contains the
// needle, or an empty string. Directory order is unspecified, so the needle should be unique to
// the test, such as the account's id.
std::string spool_message_with(const std::string& needle) {
  for (const auto& entry : fs::directory_iterator(peer_value("smtp", "SPOOL"))) {
    if (entry.path().extension() != ".eml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    if (s.str().find(needle) != std::string::npos) return s.str();
  }
  return "";
}

TEST_F(MessageCommands, SendDeliversAndChecksTheAccountBeforeTheMessage) {
  // A null message would be an error too, so this answer shows that the account is looked up
  // first.
  EXPECT_EQ(call("imap_send_message", {{"accountId", "nobody"}, {"msg", nullptr}}),
            json({{"error", "account not found"}}));
  // The account is known this time, so the check reaches the message and names the missing field.
  json bad = call("imap_send_message", {{"accountId", id}, {"msg", page_message("x", false)}});
  EXPECT_EQ(bad, json({{"error", "invalid send params: missing field `save_to_sent`"}}));
  EXPECT_EQ(call("imap_send_message", {{"accountId", id}, {"msg", nullptr}})
                .value("error", "")
                .rfind("invalid send params: ", 0),
            0u);
}

TEST_F(MessageCommands, SendGoesThroughTheSmtpServer) {
  records::AccountConfig config = dovecot_account(id, user, dovecot_port());
  // The config has one username and password, so the SMTP server's replace those of the Dovecot
  // user for this test.
  config.username = peer_value("smtp", "USER");
  config.password = peer_value("smtp", "PASS");
  config.smtp_host = "127.0.0.1";
  config.smtp_port = static_cast<uint16_t>(std::stoi(peer_value("smtp", "SMTP_PORT")));
  {
    // The write access ends with this block, before the command has to look up the account in the
    // same map.
    auto accounts = state_.accounts->write();
    (*accounts)[id] =
        app::AccountEntry{config, std::make_shared<mail::ImapAdapter>(config), nullptr, nullptr};
  }
  const std::string subject = "sent by command " + id;
  EXPECT_EQ(call("imap_send_message", {{"accountId", id}, {"msg", page_message(subject)}}),
            json(nullptr));
  // The account's id is part of the subject, so a match can only be this message and not one that
  // another test left in the spool.
  EXPECT_NE(spool_message_with(id), "");
}

TEST_F(MessageCommands, EphemeralAppendKeepsPasswordsApart) {
  const std::string user2 = peer_value("dovecot", "USER2");
  const std::string subject = "ephemeral " + id;
  const std::string raw =
      "Subject: " + subject + "\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n\r\nhi\r\n";
  // No account id is given: server, login and message all travel with the call, so no saved
  // account is involved.
  json args = {{"host", "127.0.0.1"}, {"port", dovecot_port()},
               {"username", user2},   {"password", peer_value("dovecot", "PASS2")},
               {"mailbox", "INBOX"},  {"rawRfc822Base64", platform::codec::base64_encode(raw)},
               {"flags", {"Seen"}}};
  EXPECT_EQ(call("imap_append_ephemeral", args), json(nullptr));
  EXPECT_EQ(call("imap_append_ephemeral", args), json(nullptr)) << "again, on the idle session";

  // Everything but the password matches the idle session. A session chosen by host and user alone
  // would be reused here and the append would succeed with a wrong password.
  json wrong = args;
  wrong["password"] = "not the password";
  json refused = call("imap_append_ephemeral", wrong);
  EXPECT_TRUE(refused.contains("error")) << "a session of the right password is idle: " << refused;

  json bad_port = args;
  // A whole number above the port limit of 65535 has the right type but a bad value, while 1.5
  // below is already the wrong type; the two errors differ.
  bad_port["port"] = 70000;
  EXPECT_EQ(
      call("imap_append_ephemeral", bad_port)
          .value("error", "")
          .rfind("invalid args `port` for command `imap_append_ephemeral`: invalid value: ", 0),
      0u);
  bad_port["port"] = 1.5;
  EXPECT_NE(call("imap_append_ephemeral", bad_port).value("error", "").find("invalid type: "),
            std::string::npos);
  json bad_data = args;
  bad_data["rawRfc822Base64"] = "aGk==";
  EXPECT_EQ(call("imap_append_ephemeral", bad_data).value("error", "").rfind("invalid base64: ", 0),
            0u);
}

TEST_F(MessageCommands, BatchAnswersInTheOrderAskedAndRefusesPartsTheMessageLacks) {
  uint32_t uid = append_raw("INBOX", kWithAttachment);
  auto batch = [&](const json& part_ids) {
    return call(
        "imap_get_attachments_batch",
        {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", text_of(uid)}, {"partIds", part_ids}});
  };
  // Ids are read as numbers, so "2", "+2" and "02" all name part 2, yet each answer repeats the id
  // exactly as asked. The repeated "2" gets its own entry, which lets the caller match answers to
  // requests by position.
  json reply = batch({"2", "+2", "02", "0", "2"});
  ASSERT_TRUE(reply.contains("attachments")) << reply;
  const json& parts = reply["attachments"];
  ASSERT_EQ(parts.size(), 5u);
  // Part 0 is the multipart container: it is there and has no content of its own.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"2", "AAEC/w=="}, {"+2", "AAEC/w=="}, {"02", "AAEC/w=="}, {"0", ""}, {"2", "AAEC/w=="}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(parts[i]["part_id"], want[i].first) << i;
    EXPECT_EQ(parts[i]["data_base64"], want[i].second) << i;
    EXPECT_EQ(parts[i]["size"], want[i].second.empty() ? 0 : 4) << i;
  }
  // The message has parts 0 to 2: as imap_get_attachment answers for one id, a batch holding an
  // id that names no part fails, however many others it holds.
  const std::vector<std::pair<json, std::string>> refused = {
      {{"3"}, "part 3 not found"},
      {{"2", "+09", "1"}, "part 9 not found"},
      {{"18446744073709551615"}, "part 18446744073709551615 not found"},
      {{"2", "-1"}, "invalid part_id"},
      {{"1a"}, "invalid part_id"},
      {{""}, "invalid part_id"},
      {{"18446744073709551616"}, "invalid part_id"},
  };
  // The last number that fits 64 bits, 18446744073709551615, parses and is merely not found; one
  // more overflows and is invalid. "+09" is reported as part 9, so the error shows the parsed
  // number. The reply is the error alone, without the parts that were found.
  for (const auto& [ids, error] : refused) {
    EXPECT_EQ(batch(ids), json({{"error", error}})) << ids;
  }
  // The text part comes from the same walk as imap_get_attachment.
  json text =
      call("imap_get_attachments_batch",
           {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", text_of(uid)}, {"partIds", {"1"}}});
  EXPECT_EQ(text["attachments"][0]["data_base64"],
            call("imap_get_attachment", {{"accountId", id},
                                         {"mailbox", "INBOX"},
                                         {"uid", text_of(uid)},
                                         {"partId", "1"}})["data_base64"]);

  // With no parts asked for, the answer is an empty list even for an unknown account; a single id,
  // as in the next call, is enough to make the account matter.
  EXPECT_EQ(call("imap_get_attachments_batch", {{"accountId", "nobody"},
                                                {"mailbox", "INBOX"},
                                                {"uid", "1"},
                                                {"partIds", json::array()}}),
            json({{"attachments", json::array()}}));
  EXPECT_EQ(call("imap_get_attachments_batch",
                 {{"accountId", "nobody"}, {"mailbox", "INBOX"}, {"uid", "1"}, {"partIds", {"1"}}}),
            json({{"error", "account not found"}}));
}

TEST_F(MessageCommands, PartsOfAMissingMessageAreNotFoundAndNothingIsMarkedOrWidened) {
  uint32_t first = append_raw("INBOX", kWithAttachment);
  uint32_t second = append_raw("INBOX", kWithAttachment);
  // UIDs only grow within a mailbox, so one 100 above the newest belongs to no message.
  const std::string missing = text_of(second + 100);
  const json not_found = {{"error", "UID " + missing + " not found"}};
  EXPECT_EQ(call("imap_get_message", {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", missing}}),
            not_found);
  for (const char* part : {"raw", "2"}) {
    EXPECT_EQ(call("imap_get_attachment",
                   {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", missing}, {"partId", part}}),
              not_found)
        << part;
  }
  EXPECT_EQ(call("imap_get_attachments_batch",
                 {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", missing}, {"partIds", {"2"}}}),
            not_found);

  // In IMAP "1:*" is a set covering the whole mailbox. It must be refused as a UID, or a request
  // for one message would fetch them all.
  EXPECT_EQ(call("imap_get_attachments_batch",
                 {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", "1:*"}, {"partIds", {"2"}}}),
            json({{"error", "validate: invalid UID `1:*`"}}));
  json parts =
      call("imap_get_attachments_batch",
           {{"accountId", id}, {"mailbox", "INBOX"}, {"uid", text_of(first)}, {"partIds", {"2"}}});
  EXPECT_EQ(parts["attachments"][0]["data_base64"], "AAEC/w==") << parts;
  for (uint32_t uid : {first, second}) {
    auto flags = flags_of("INBOX", uid);
    // A plain fetch of a body section sets \Seen on the server. Reading parts must not do so, for
    // the message read or for its neighbour.
    EXPECT_EQ(std::count(flags.begin(), flags.end(), "\\Seen"), 0) << "still unread: " << uid;
  }
}

TEST_F(MessageCommands, ABatchWaitingForAServerHoldsNoAccountLock) {
  auto server = std::make_unique<HostileImapServer>(HostileImapServer::Behaviour::SilentAfterLogin);
  // Uses an id of its own, so the silent server gets a separate entry and the fixture's account
  // stays untouched.
  records::AccountConfig silent = dovecot_account("silent-" + id, user, server->port());
  silent.imap_host = "localhost";
  {
    auto accounts = state_.accounts->write();
    (*accounts)[silent.id] =
        app::AccountEntry{silent, std::make_shared<mail::ImapAdapter>(silent), nullptr, nullptr};
  }
  // The async policy starts the call on its own thread at once; a deferred one would not run
  // before get(), and no connection would ever appear.
  auto batch = std::async(std::launch::async, [&] {
    return call("imap_get_attachments_batch",
                {{"accountId", silent.id}, {"mailbox", "INBOX"}, {"uid", "1"}, {"partIds", {"1"}}});
  });
  // Waits at most 500 * 10 ms = 5 seconds for the batch to connect. A connection shows that the
  // command is past the account lookup and now depends on the server.
  for (int i = 0; i < 500 && server->connections() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server->connections(), 1);
  {
    // An account change gets the lock while the batch still waits for the server.
    auto accounts = state_.accounts->write();
  }
  // Still pending right after the write access was granted: the access came while the batch was
  // waiting, not because it had finished and let go.
  EXPECT_EQ(batch.wait_for(0s), std::future_status::timeout) << "the batch ended early";
  // Taking the server away ends the wait with an error. It has to come before get(), which would
  // otherwise sit there until the call's own time limit.
  server.reset();
  EXPECT_TRUE(batch.get().contains("error"));
}

}  // namespace
}  // namespace zelvo::test
