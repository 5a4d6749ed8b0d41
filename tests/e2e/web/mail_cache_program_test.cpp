// The desktop mail cache file of the program through its real cache-file commands: written when the
// cache changed and not when it did not, read again when it starts with a byte-order mark, and
// after a restart the cached INBOX rows show before the server has opened the folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host/app_driver.h"
#include "e2e/web/signed_in_program.h"
#include "support/command.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// Longer than any step of a signed-in phase: a held folder open never answers while it is checked.
constexpr int kHeldOpenMs = 120000;
const std::string kUser = "bob";
const std::string kBom = "\xEF\xBB\xBF";

// The folder opens of the test user logged after `since`.
std::vector<json> folder_opens_since(long since) {
  std::vector<json> out;
  for (const json& e : control("log?since=" + std::to_string(since))) {
    if (!e.contains("user") || e["user"] != kUser || !e.contains("ops")) continue;
    for (const json& op : e["ops"]) {
      if (op == "folderOpen") out.push_back(e);
    }
  }
  return out;
}

struct Stamp {
  std::string content;
  long long mtime_ns = 0;
  ino_t inode = 0;
};

Stamp stamp(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return {read_file(file),
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec, st.st_ino};
}

// The program in a home of its own that the test keeps across restarts, signed in as the test
// user through the form; the user's INBOX holds only the messages this test delivers.
class MailCacheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const json& m : control("mail/state?user=" + kUser + "&mailbox=INBOX")["messages"]) {
      control("mail/expunge", {{"user", kUser}, {"mailbox", "INBOX"}, {"uids", {m["uid"]}}});
    }
    const std::string tag = std::to_string(getpid());
    json messages = json::array();
    for (const std::string n : {"a", "b", "c"}) {
      subjects_.push_back("Cached " + tag + n);
      words_.push_back("cacheword" + tag + n);
      messages.push_back({{"from", "Ann Example <ann@example.org>"},
                          {"subject", subjects_.back()},
                          {"text", "Body with " + words_.back()}});
    }
    control("mail/deliver",
            {{"user", kUser}, {"mailbox", "INBOX"}, {"messages", messages}, {"quiet", true}});
  }

  void TearDown() override {
    control("mail/delay-open", {{"user", kUser}, {"ms", 0}});
    app_.reset();
    if (HasFailure()) return;
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  std::string log() { return console_log(*app_); }

  // Starts (or restarts) the program on the same home and waits for its page to mount.
  void start() {
    app_.reset();
    AppOptions o;
    o.program = web_program();
    o.home = home_;
    o.env["DBUS_SESSION_BUS_ADDRESS"] = peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS");
    app_ = std::make_unique<AppUnderTest>(o);
    ASSERT_TRUE(
        until([&] { return log().find("app.mount complete") != std::string::npos; }, kWaitLimit))
        << app_->stderr_text();
  }

  // Signs in through the form (password kept for this session only).
  void sign_in() {
    ASSERT_TRUE(app_->wait_true(
        "main", "return document.querySelector('input[name=\"password\"]') !== null", kWaitLimit));
    const json form = {{"server", peer_value("vexmo", "HTTP_URL")},
                       {"username", kUser},
                       {"password", peer_value("vexmo", "PASS2")}};
    app_->eval("main", "const form = " + form.dump() + R"JS(;
      for (const [name, value] of Object.entries(form)) {
        const el = document.querySelector(`input[name="${name}"]`);
        el.value = value;
        el.dispatchEvent(new Event('input', { bubbles: true }));
      }
      document.querySelector('input[name="pw-mode"][value="none"]').click();
      return null;)JS");
    ASSERT_TRUE(app_->wait_true(
        "main", "return !document.querySelector('button.login-submit').disabled", kWaitLimit));
    app_->eval("main", "document.querySelector('button.login-submit').click(); return null;");
  }

  // True once every delivered subject is a row of the shown list.
  bool rows_shown() {
    const std::string script =
        "const subjects = " + json(subjects_).dump() +
        ";\nconst rows = [...document.querySelectorAll('[data-uid]')].map((e) => e.textContent);"
        "\nreturn subjects.every((s) => rows.some((t) => t.includes(s)));";
    return app_->eval("main", script) == json(true);
  }

  void sign_out() {
    app_->eval("main", "await " + store("auth") + ".logout(); return null;");
    ASSERT_TRUE(app_->wait_true("main", "return location.hash.startsWith('#/login')", kWaitLimit))
        << log();
  }

  fs::path cache_file() {
    const json r = app_->invoke("main", "get_cache_file_path", {{"username", kUser}});
    EXPECT_EQ(r["ok"], true) << r.dump();
    return fs::path(r.value("value", ""));
  }

  fs::path home_ = fs::temp_directory_path() / ("zelvo-mailcache-" + std::to_string(getpid()));
  std::unique_ptr<AppUnderTest> app_;
  std::vector<std::string> subjects_;
  std::vector<std::string> words_;
};

TEST_F(MailCacheProgram, WrittenWhenChangedOnlyAndShownFromDiskBeforeTheServerOpensTheFolder) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_TRUE(until([&] { return rows_shown(); }, kWaitLimit)) << log();
  ASSERT_TRUE(
      until([&] { return log().find("[Mail] login sync") != std::string::npos; }, kWaitLimit))
      << log();
  const fs::path file = cache_file();
  ASSERT_EQ(file.parent_path(), app_->data_dir() / "zelvo" / "Cache");
  ASSERT_EQ(file.filename(), kUser + "_cache.json");

  // The rows and their body words (the hub's search rows for INBOX) reach the file.
  ASSERT_TRUE(until(
      [&] {
        const std::string text = read_file(file);
        for (const std::string& w : words_) {
          if (text.find(w) == std::string::npos) return false;
        }
        return true;
      },
      kWaitLimit))
      << read_file(file) << log();
  ASSERT_NO_FATAL_FAILURE(sign_out());
  const std::string saved = read_file(file);
  ASSERT_TRUE(json::accept(saved)) << saved.substr(0, 200);
  for (const std::string& s : subjects_) EXPECT_NE(saved.find(s), std::string::npos) << s;

  // A file that starts with a byte-order mark; every folder open of the user held by the server.
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << kBom << saved;
  }
  const Stamp before = stamp(file);
  control("mail/delay-open", {{"user", kUser}, {"ms", kHeldOpenMs}, {"count", 100}});

  ASSERT_NO_FATAL_FAILURE(start());
  const long since = last_seq();
  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_TRUE(until([&] { return rows_shown(); }, kWaitLimit)) << log();
  const std::vector<json> opens = folder_opens_since(since);
  ASSERT_FALSE(opens.empty()) << "the page showed the rows before it asked to open INBOX";
  for (const json& e : opens) {
    EXPECT_FALSE(e.contains("status")) << "answered before the cached rows showed: " << e.dump();
  }
  EXPECT_EQ(app_->eval("main", "return " + store("mail") + ".cacheMode"), json(true));

  // Nothing changed the cache while signed in, so signing out (its final save) leaves the file.
  ASSERT_NO_FATAL_FAILURE(sign_out());
  const Stamp after = stamp(file);
  EXPECT_TRUE(after.content == before.content) << "rewritten: " << after.content.substr(0, 200);
  EXPECT_EQ(after.mtime_ns, before.mtime_ns);
  EXPECT_EQ(after.inode, before.inode);
}

}  // namespace
}  // namespace zelvo::test
