// The keyring peer stores, finds and clears a secret on its own session bus, as secret-tool sees
// it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/command.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

TEST(KeyringPeer, StoresLooksUpAndClearsASecret) {
  // Comes before the first secret-tool call, so that those calls reach the peer's keyring.
  ASSERT_FALSE(use_keyring_peer().empty());
  // Alternating attribute names and values; the process id keeps parallel runs apart.
  std::vector<std::string> attributes = {"service", "zelvo-peer-smoke", "user",
                                         "smoke-" + std::to_string(getpid())};
  // Appends the same attributes to each command line, so store, lookup and clear address one item.
  auto with = [&](std::vector<std::string> argv) {
    argv.insert(argv.end(), attributes.begin(), attributes.end());
    return argv;
  };

  // secret-tool reads the secret from standard input, which keeps it off the command line.
  auto store = run_command(with({"secret-tool", "store", "--label=zelvo peer smoke"}), "s3cret");
  ASSERT_EQ(store.exit_code, 0) << store.err;
  auto lookup = run_command(with({"secret-tool", "lookup"}));
  ASSERT_EQ(lookup.exit_code, 0) << lookup.err;
  EXPECT_EQ(lookup.out, "s3cret");

  auto clear = run_command(with({"secret-tool", "clear"}));
  ASSERT_EQ(clear.exit_code, 0) << clear.err;
  auto gone = run_command(with({"secret-tool", "lookup"}));
  EXPECT_NE(gone.exit_code, 0);
  EXPECT_EQ(gone.out, "");
}

}  // namespace
}  // namespace zelvo::test
