// The credential commands against a real Secret Service (gnome-keyring on a private session bus),
// with secret-tool looking at the same keyring from outside.
#include <gtest/gtest.h>

#include "commands/credential_commands.h"
#include "support/command.h"
#include "support/oauth_command_call.h"
#include "support/peers.h"

namespace zelvo {
namespace {

using nlohmann::json;

// The tests call the three commands with JSON arguments and check the `value` or `error` of the
// answer, while secret-tool, a second program, confirms what was stored or plants items that the
// commands would not make themselves. The keyring is set up once for the suite, so an entry can
// outlive the test that stored it; the tests therefore use keys of their own and delete them at
// the end.
class CredentialCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::use_keyring_peer(); }

  test::CommandCaller commands{commands::register_credential_commands};

  test::CommandAnswer store(const std::string& key, const std::string& value) {
    return commands.call("store_credential", json{{"key", key}, {"value", value}});
  }
  test::CommandAnswer get(const std::string& key) {
    return commands.call("get_credential", json{{"key", key}});
  }
  test::CommandAnswer remove(const std::string& key) {
    return commands.call("delete_credential", json{{"key", key}});
  }

  // What secret-tool finds under the service and user name ("" with exit status 1 when none).
  static test::CommandResult lookup(const std::string& key) {
    return test::run_command(
        {"secret-tool", "lookup", "service", "zelvo-desktop", "username", key});
  }
};

TEST_F(CredentialCommands, StoreGetAndDeleteRoundTripSeenFromOutside) {
  // The bytes C3 A4 are one UTF-8 letter. A hex escape takes in every hex digit that follows, so
  // the character after \xA4 must not be one; the "s" here is not.
  EXPECT_EQ(store("zelvo-password", "p\xC3\xA4ss w0rd").value, json(true));
  auto outside = lookup("zelvo-password");
  EXPECT_EQ(outside.exit_code, 0) << outside.err;
  EXPECT_EQ(outside.out, "p\xC3\xA4ss w0rd");
  EXPECT_EQ(get("zelvo-password").value, json("p\xC3\xA4ss w0rd"));

  // A second store must replace the item: if it added another, the read would be ambiguous, as
  // with "dup" further down.
  EXPECT_EQ(store("zelvo-password", "second").value, json(true));
  EXPECT_EQ(get("zelvo-password").value, json("second"));
  EXPECT_EQ(lookup("zelvo-password").out, "second");

  EXPECT_EQ(remove("zelvo-password").value, json(true));
  EXPECT_NE(lookup("zelvo-password").exit_code, 0);
  EXPECT_EQ(get("zelvo-password").value, json(""));
}

TEST_F(CredentialCommands, AMissingEntryReadsEmptyAndDeletesWithoutError) {
  EXPECT_EQ(get("never-stored").value, json(""));
  EXPECT_EQ(remove("never-stored").value, json(true));

  EXPECT_EQ(store("empty-value", "").value, json(true));
  // A stored empty value reads the same as a missing entry, so a caller cannot tell the two apart
  // by get_credential.
  EXPECT_EQ(get("empty-value").value, json(""));
  EXPECT_EQ(remove("empty-value").value, json(true));
}

TEST_F(CredentialCommands, KeysAreTakenAsTheyComeAndValuesComeBackWhole) {
  // If case were folded, the second store would overwrite the first and "Case" would read "lower".
  ASSERT_EQ(store("Case", "upper").value, json(true));
  ASSERT_EQ(store("case", "lower").value, json(true));
  EXPECT_EQ(get("Case").value, json("upper"));
  EXPECT_EQ(get("case").value, json("lower"));

  // The length is given because the constructor would otherwise stop at the NUL and keep only "a".
  std::string with_nul("a\0b", 3);
  ASSERT_EQ(store("nul-value", with_nul).value, json(true));
  auto nul_read = get("nul-value");
  EXPECT_EQ(nul_read.value, json(with_nul)) << nul_read.error.value_or("");

  auto nul_key = store(std::string("a\0b", 3), "x");
  EXPECT_EQ(nul_key.error, "Attribute username is invalid: contains a NUL character");
  // Shows that the refused key was not cut at its NUL and stored under "a".
  EXPECT_NE(lookup("a").exit_code, 0);
  for (const char* key : {"Case", "case", "nul-value"}) EXPECT_EQ(remove(key).value, json(true));
}

TEST_F(CredentialCommands, AnEntryThatIsNotTextOrNotUniqueIsReported) {
  // Two items for one user name, told apart only by an attribute the commands do not use.
  for (const char* extra : {"1", "2"}) {
    // The last argument is the secret, which secret-tool reads from its standard input.
    auto stored = test::run_command({"secret-tool", "store", "--label=dup", "service",
                                     "zelvo-desktop", "username", "dup", "extra", extra},
                                    "x");
    ASSERT_EQ(stored.exit_code, 0) << stored.err;
  }
  auto ambiguous = get("dup");
  ASSERT_TRUE(ambiguous.error);
  EXPECT_EQ(ambiguous.error->rfind("Entry is matched by 2 credentials: ", 0), 0u)
      << *ambiguous.error;
  // Deleting is refused too, rather than one of the two items being picked; secret-tool clear then
  // removes both by the attributes they share.
  EXPECT_TRUE(remove("dup").error);
  test::run_command({"secret-tool", "clear", "service", "zelvo-desktop", "username", "dup"});

  // The bytes FF and FE never occur in valid UTF-8. Reading the entry fails on them, but deleting
  // works, so such an entry can still be removed.
  auto stored = test::run_command(
      {"secret-tool", "store", "--label=bin", "service", "zelvo-desktop", "username", "not-text"},
      "\xFF\xFE");
  ASSERT_EQ(stored.exit_code, 0) << stored.err;
  EXPECT_EQ(get("not-text").error, "Data is not UTF-8 encoded");
  EXPECT_EQ(remove("not-text").value, json(true));
}

TEST_F(CredentialCommands, ArgumentsAreCheckedBeforeTheKeyringIsTouched) {
  EXPECT_EQ(commands.call("store_credential", json{{"key", "k"}}).error,
            "invalid args `value` for command `store_credential`: command store_credential "
            "missing required key value");
  EXPECT_EQ(commands.call("get_credential", json{{"key", 1}}).error,
            "invalid args `key` for command `get_credential`: invalid type: integer `1`, expected "
            "a string");
  // An array has no named members, so it is reported as a missing argument, not as a wrong type.
  // In "required key key" the second word is the argument's name.
  EXPECT_EQ(commands.call("delete_credential", json::array()).error,
            "invalid args `key` for command `delete_credential`: command delete_credential "
            "missing required key key");
}

}  // namespace
}  // namespace zelvo
