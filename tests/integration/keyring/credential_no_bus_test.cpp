// The credential commands where no session bus can be reached: a clear error, not a hang.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "commands/credential_commands.h"
#include "support/oauth_command_call.h"

namespace zelvo {
namespace {

using nlohmann::json;

TEST(CredentialCommandsWithoutABus, AnswerThatTheKeyringCannotBeReached) {
  // Before the first keyring call: no bus address, no display to start one with, and a runtime
  // folder without a bus socket.
  auto runtime = std::filesystem::temp_directory_path() / "zelvo-no-bus-test";
  std::filesystem::create_directories(runtime);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv("DISPLAY");
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  test::CommandCaller commands{commands::register_credential_commands};
  for (const auto& [name, args] :
       {std::pair{"store_credential", json{{"key", "k"}, {"value", "v"}}},
        std::pair{"get_credential", json{{"key", "k"}}},
        std::pair{"delete_credential", json{{"key", "k"}}}}) {
    auto answer = commands.call(name, args);
    EXPECT_EQ(answer.error,
              "Couldn't access platform secure storage: Cannot autolaunch D-Bus without X11 "
              "$DISPLAY")
        << name;
  }
}

}  // namespace
}  // namespace zelvo
