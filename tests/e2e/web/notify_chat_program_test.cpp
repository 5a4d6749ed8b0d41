// A chat message from a contact reaching the notification window of the program while its main
// window is hidden in the tray, through the chat's real signal binding on the groupware test
// server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/host/app_driver.h"
#include "e2e/web/signed_in_program.h"
#include "support/command.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

AppOptions web_program_options() {
  AppOptions options;
  options.program = web_program();
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS")}};
  return options;
}

// Posts BODY to the server's chat control NAME; answers whether it was taken.
bool chat_control(const std::string& name, const json& body) {
  CommandResult r = run_command(
      {"curl", "-sS", "--fail", "-X", "POST", "-H", "Content-Type: application/json",
       "--data-binary", "@-", peer_value("vexmo", "CONTROL_URL") + "/control/chat/" + name},
      body.dump());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0;
}

// Whether the server's session SESSION is bound to its user's chat signals. Other tests sign in
// as the same user beside this one, so a binding of any session would not do.
bool chat_bound(const std::string& session) {
  CommandResult r = run_command({"curl", "-sS", "--fail",
                                 peer_value("vexmo", "CONTROL_URL") +
                                     "/control/chat/state?user=" + peer_value("vexmo", "USER")});
  if (r.exit_code != 0) return false;
  const json state = json::parse(r.out, nullptr, false);
  if (!state.is_object() || !state.contains("bindings")) return false;
  for (const auto& binding : state["bindings"])
    if (binding.value("session", "") == session) return true;
  return false;
}

TEST(NotifyChatProgram, AMessageWhileTheWindowIsHiddenRaisesANotice) {
  AppUnderTest app{web_program_options()};
  const auto log = [&] { return console_log(app); };
  ASSERT_TRUE(
      until([&] { return log().find("app.mount complete") != std::string::npos; }, kWaitLimit))
      << app.stderr_text();
  ASSERT_TRUE(submit_login_form(app, kWaitLimit));
  // The page keeps its session's address to resume it.
  std::string session;
  ASSERT_TRUE(until(
      [&] {
        const json id = app.eval("main", "return localStorage.getItem('zelvo-resume-urlid')");
        if (id.is_string()) session = id.get<std::string>();
        return !session.empty();
      },
      kWaitLimit))
      << log();
  ASSERT_TRUE(until([&] { return chat_bound(session); }, kWaitLimit)) << log();

  app.invoke("main", "window_hide");
  ASSERT_EQ(app.window("main")["visible"], false);
  ASSERT_TRUE(chat_control(
      "im", {{"from", "bob"}, {"to", peer_value("vexmo", "USER")}, {"text", "Are you around?"}}));

  const std::string notice =
      "return [...document.querySelectorAll('.notify-item')].some((e) => "
      "e.textContent.includes('Bob Brown') && e.textContent.includes('Are you around?'))";
  EXPECT_TRUE(app.wait_true("notify_center", notice, kWaitLimit)) << log();
}

}  // namespace
}  // namespace zelvo::test
