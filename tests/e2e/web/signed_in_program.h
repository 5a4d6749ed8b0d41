// What the program tests of the web client share: the test build that carries the page, waiting
// for a condition, the page's console log, and signing in to the groupware test server through
// the login form.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/host/app_driver.h"
#include "support/peers.h"

namespace zelvo::test {

inline std::filesystem::path web_program() {
  const char* bin = std::getenv("ZELVO_BINARY_DIR");
  return std::filesystem::path(bin ? bin : ".") / "tests/web/zelvo-all-web-test";
}

// Polls `done` until it holds or `limit` has passed.
inline bool until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// The lines the program's pages wrote to the console so far.
inline std::string console_log(const AppUnderTest& app) {
  std::ifstream in(app.data_dir() / "io.zelvo.desktop.app.zelvo-all" / "imap-cache" /
                   "console.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Fills the main window's login form with the test server's user and submits it; false when the
// form did not show within `limit`.
inline bool submit_login_form(AppUnderTest& app, std::chrono::milliseconds limit) {
  const nlohmann::json fields = {{"server", peer_value("vexmo", "HTTP_URL")},
                                 {"username", peer_value("vexmo", "USER")},
                                 {"password", peer_value("vexmo", "PASS")}};
  if (!app.wait_true("main", "return !!document.querySelector('.login-form')", limit)) return false;
  app.eval("main", "const fields = " + fields.dump() + R"JS(;
      for (const [name, value] of Object.entries(fields)) {
        const input = document.querySelector(`.login-form input[name="${name}"]`);
        input.value = value;
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
      await new Promise(requestAnimationFrame);
      document.querySelector('.login-submit').click();
      return null;
    )JS");
  return true;
}

}  // namespace zelvo::test
