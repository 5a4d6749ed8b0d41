// The page's mail cache in the program with the real web client under the test display: after a
// sign-in against the groupware test server, the INBOX reaches the cache file through the real
// cache-file commands; a file that starts with a byte-order mark is read back after a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "e2e/host/app_driver.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

constexpr milliseconds kBoot{30000};
constexpr milliseconds kSync{30000};

fs::path web_program() {
  const char* bin = std::getenv("ZELVO_BINARY_DIR");
  return fs::path(bin ? bin : ".") / "tests/web/zelvo-all-web-test";
}

AppOptions options(const fs::path& home) {
  AppOptions o;
  o.program = web_program();
  o.home = home;
  o.env["DBUS_SESSION_BUS_ADDRESS"] = peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS");
  return o;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path console_log(const AppUnderTest& app) {
  return app.data_dir() / "io.zelvo.desktop.app.zelvo-all" / "imap-cache" / "console.log";
}

bool until(const std::function<bool()>& done, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(milliseconds(100));
  }
  return done();
}

// The console log's text after `from` characters.
std::string log_since(const AppUnderTest& app, size_t from) {
  std::string text = read_file(console_log(app));
  return from < text.size() ? text.substr(from) : std::string();
}

// Signs in as alice through the sign-in form.
void sign_in(AppUnderTest& app) {
  ASSERT_TRUE(app.wait_true("main", "return !!document.querySelector('.login-card')", kBoot))
      << read_file(console_log(app));
  const std::string server = peer_value("vexmo", "HTTP_URL");
  const std::string password = peer_value("vexmo", "PASS");
  app.eval("main", R"(
    const fill = (name, value) => {
      const input = document.querySelector(`input[name=${name}]`);
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    fill('server', )" + json(server).dump() +
                       R"();
    fill('username', 'alice');
    fill('password', )" +
                       json(password).dump() + R"();
    document.querySelector('button[type=submit]').click();
    return null;)");
  ASSERT_TRUE(app.wait_true("main", "return !location.hash.startsWith('#/login')", kBoot))
      << read_file(console_log(app));
}

fs::path cache_file(AppUnderTest& app) {
  json path = app.invoke("main", "get_cache_file_path", {{"username", "alice"}});
  EXPECT_EQ(path["ok"], true) << path.dump();
  return path.value("value", std::string());
}

TEST(WebMailCache, TheInboxReachesTheCacheFileAndAFileWithAByteOrderMarkLoads) {
  const fs::path home =
      fs::temp_directory_path() / ("zelvo-mail-cache-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  fs::path file;
  {
    AppUnderTest app(options(home));
    sign_in(app);
    file = cache_file(app);
    ASSERT_TRUE(
        until([&] { return read_file(file).find("Welcome 1") != std::string::npos; }, kSync))
        << read_file(console_log(app));
    EXPECT_NE(read_file(console_log(app)).find("INBOX: first-ever sync"), std::string::npos);
  }
  const std::string saved = read_file(file);
  ASSERT_FALSE(saved.empty());
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "\xEF\xBB\xBF" << saved;
  }
  {
    AppUnderTest app(options(home));
    const size_t from = read_file(console_log(app)).size();
    sign_in(app);
    // The stored sync id came back from the file: the INBOX syncs from it, not from the start.
    ASSERT_TRUE(until(
        [&] { return log_since(app, from).find("INBOX: delta sync") != std::string::npos; }, kSync))
        << log_since(app, from);
    EXPECT_EQ(log_since(app, from).find("Failed to parse cache file"), std::string::npos);
  }
  fs::remove_all(home);
}

}  // namespace
}  // namespace zelvo::test
