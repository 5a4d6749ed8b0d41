// Runs the test build of the program under the test display in a home of its own, and drives it
// through its control channel: scripts in a page, window and tray state, closing windows,
// choosing tray items.
#pragma once

#include <sys/types.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace zelvo::test {

struct AppOptions {
  std::filesystem::path program;  // default: the fixture build beside the tests
  std::filesystem::path home;     // default: a fresh folder under the system's temporary folder
  std::map<std::string, std::string> env;  // added to the home's variables
  bool wait_for_main = true;               // wait until the main window's page has loaded
};

class AppUnderTest {
 public:
  explicit AppUnderTest(AppOptions options = {});
  ~AppUnderTest();
  AppUnderTest(const AppUnderTest&) = delete;
  AppUnderTest& operator=(const AppUnderTest&) = delete;

  // Sends one request and returns its whole answer {"ok", "value" | "error"}.
  nlohmann::json request(nlohmann::json req);
  // The value of a request that must succeed.
  nlohmann::json value(nlohmann::json req);
  // Runs an async function body in the page of `window` and returns its result.
  nlohmann::json eval(const std::string& window, const std::string& body);
  // Calls a command from the page of `window`: {"ok": true, "value"} or {"ok": false, "error"}.
  nlohmann::json invoke(const std::string& window, const std::string& name,
                        const nlohmann::json& args = nlohmann::json::object());
  nlohmann::json window(const std::string& label);
  // Waits until the page of `window` reports loaded (main: done by the constructor).
  bool wait_loaded(const std::string& window, std::chrono::milliseconds timeout);
  // Polls `eval(window, body)` until it returns true.
  bool wait_true(const std::string& window, const std::string& body,
                 std::chrono::milliseconds timeout);
  // Waits for the process to end and returns its exit status (-1 on timeout or a signal).
  int wait_exit(std::chrono::milliseconds timeout);

  // The program's process id.
  pid_t pid() const { return pid_; }
  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path tmp_dir() const { return home_ / "tmp"; }
  std::filesystem::path data_dir() const { return home_ / "data"; }
  std::filesystem::path config_dir() const { return home_ / "config"; }
  std::string stderr_text() const;
  // Milliseconds from start until the main page loaded.
  double main_loaded_ms() const { return main_loaded_ms_; }

  // The home's environment for a program started by hand.
  static std::map<std::string, std::string> home_env(const std::filesystem::path& home);

 private:
  std::optional<nlohmann::json> read_message(std::chrono::milliseconds timeout);
  void note(const nlohmann::json& message);

  std::filesystem::path home_;
  bool own_home_ = false;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buffer_;
  int next_id_ = 1;
  std::map<std::string, bool> loaded_;
  double main_loaded_ms_ = 0;
  std::optional<int> exit_status_;
};

}  // namespace zelvo::test
