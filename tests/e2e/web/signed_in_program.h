// What the program tests of the web client share: the test build that carries the page, waiting
// for a condition, the page's console log and stores, the groupware test server's control side,
// and signing in to that server through the login form.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/host/app_driver.h"
#include "support/command.h"
#include "support/dovecot_env.h"
#include "support/peers.h"

namespace zelvo::test {

inline std::filesystem::path web_program() {
  const char* bin = std::getenv("ZELVO_BINARY_DIR");
  return std::filesystem::path(bin ? bin : ".") / "tests/web/zelvo-all-web-test";
}

// The test build for tests with IMAP accounts on Dovecot: the keyring peer's bus and Dovecot's CA.
inline AppOptions dovecot_program_options() {
  AppOptions options;
  options.program = web_program();
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS")},
                 {"SSL_CERT_FILE", peer_value("dovecot", "CA_FILE")}};
  return options;
}

// How long a program test waits for anything it expects: the suite shares the machine with other
// builds, and a busy program is slow, not broken.
inline constexpr std::chrono::milliseconds kWaitLimit{240000};

// Polls `done` until it holds or `limit` has passed.
inline bool until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::filesystem::path console_log_path(const AppUnderTest& app) {
  return app.data_dir() / "io.zelvo.desktop.app.zelvo-all" / "imap-cache" / "console.log";
}

// The lines the program's pages wrote to the console so far.
inline std::string console_log(const AppUnderTest& app) {
  return read_file(console_log_path(app));
}

// Polls the console log until it holds `text`.
inline bool wait_for_log(const AppUnderTest& app, const std::string& text,
                         std::chrono::milliseconds limit) {
  return until([&] { return console_log(app).find(text) != std::string::npos; }, limit);
}

// The page's Pinia store `name`, reached through the mounted app (an expression for `eval`).
inline std::string store(const std::string& name) {
  return "document.querySelector('[data-v-app]').__vue_app__.config.globalProperties.$pinia._s"
         ".get('" +
         name + "')";
}

// A request to the groupware test server's control side: GET without a body, else POST.
inline nlohmann::json control(const std::string& name, const nlohmann::json& body = nullptr) {
  std::vector<std::string> args = {"curl", "-sS", "--fail"};
  if (!body.is_null()) {
    args.insert(args.end(),
                {"-X", "POST", "-H", "Content-Type: application/json", "--data-binary", "@-"});
  }
  args.push_back(peer_value("vexmo", "CONTROL_URL") + "/control/" + name);
  CommandResult r = run_command(args, body.is_null() ? "" : body.dump());
  EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

// The last sequence number of the test server's request log.
inline long last_seq() {
  long seq = 0;
  for (const nlohmann::json& e : control("log")) seq = std::max(seq, e["seq"].get<long>());
  return seq;
}

// Adds an account of the Dovecot user through the real command; answers its id.
inline std::string add_dovecot_account(AppUnderTest& app, const std::string& name,
                                       const std::string& user) {
  const nlohmann::json config = {{"name", name},
                                 {"email", user + "@example.org"},
                                 {"imap_host", "127.0.0.1"},
                                 {"imap_port", dovecot_port()},
                                 {"username", user},
                                 {"password", peer_value("dovecot", "ANY_USER_PASS")}};
  nlohmann::json added = app.invoke("main", "imap_add_account", {{"config", config}});
  EXPECT_EQ(added["ok"], true) << added;
  return added["value"].value("id", "");
}

// Fills the main window's login form with the test server's user and submits it; false when the
// form did not show within `limit`. A page that signs in by itself meanwhile (a remembered
// password) takes the form away, and nothing is left to fill. The server is the test server's
// HTTP address unless another is given.
inline bool submit_login_form(AppUnderTest& app, std::chrono::milliseconds limit,
                              const std::string& server = "") {
  const nlohmann::json fields = {
      {"server", server.empty() ? peer_value("vexmo", "HTTP_URL") : server},
      {"username", peer_value("vexmo", "USER")},
      {"password", peer_value("vexmo", "PASS")}};
  if (!app.wait_true("main", "return !!document.querySelector('.login-form')", limit)) return false;
  app.eval("main", "const fields = " + fields.dump() + R"JS(;
      for (const [name, value] of Object.entries(fields)) {
        const input = document.querySelector(`.login-form input[name="${name}"]`);
        if (!input) continue;
        input.value = value;
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
      await new Promise(requestAnimationFrame);
      document.querySelector('.login-submit')?.click();
      return null;
    )JS");
  return true;
}

// Fills the main window's login form with USER and PASSWORD of the test server, picks the password
// mode MODE ("persistent", "session" or "none") and submits it; false when the form did not show
// or could not be sent within `limit`.
inline bool submit_login_form_as(AppUnderTest& app, std::chrono::milliseconds limit,
                                 const std::string& user, const std::string& password,
                                 const std::string& mode) {
  if (!app.wait_true("main", "return !!document.querySelector('.login-form')", limit)) return false;
  const nlohmann::json form = {
      {"server", peer_value("vexmo", "HTTP_URL")}, {"username", user}, {"password", password}};
  app.eval("main", "const form = " + form.dump() + ", mode = " + nlohmann::json(mode).dump() +
                       R"JS(;
      for (const [name, value] of Object.entries(form)) {
        const el = document.querySelector(`.login-form input[name="${name}"]`);
        el.value = value;
        el.dispatchEvent(new Event('input', { bubbles: true }));
      }
      document.querySelector(`input[name="pw-mode"][value="${mode}"]`).click();
      return null;)JS");
  if (!app.wait_true("main", "return !document.querySelector('.login-submit').disabled", limit)) {
    return false;
  }
  app.eval("main", "document.querySelector('.login-submit').click(); return null;");
  return true;
}

}  // namespace zelvo::test
