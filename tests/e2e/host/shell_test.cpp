// The program's frame: start-up with saved accounts and its log lines, the tray and quitting,
// the console log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "core/accounts_db.h"
#include "e2e/host/app_driver.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// A file that cannot be opened reads as empty text, so a missing log shows up as a failed
// comparison.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> log_lines(const std::filesystem::path& p) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(p));
  std::string line;
  while (std::getline(in, line)) {
    // "[HH:MM:SS.mmm] [CATEGORY] message": the time is not compared.
    EXPECT_EQ(line.size() > 15 && line[0] == '[' && line[13] == ']', true) << line;
    // The bracketed time takes 14 characters, indexes 0 to 13, and a space follows, so the rest
    // begins at 15: "[00:00:00.000] [OLD] earlier run" becomes "[OLD] earlier run".
    lines.push_back(line.substr(15));
  }
  return lines;
}

records::AccountConfig account(const std::string& id, const std::string& name,
                               const std::string& email) {
  records::AccountConfig c;
  c.id = id;
  c.name = name;
  c.email = email;
  c.username = email;
  return c;
}

// The test process first writes the accounts itself, with its own environment pointed at the
// program's home, then restores that environment and starts the program on the same home and the
// same session bus.
TEST(Startup, LogHoldsTheStartLinesWithTheSavedAccounts) {
  // The accounts database of the home the program will use, written as the program writes it.
  std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("zelvo-host-accounts-" + std::to_string(getpid()));
  std::filesystem::remove_all(home);
  auto env = AppUnderTest::home_env(home);
  // home_env() sets no bus address. Without this line the program would get the one of the test's
  // own environment, and the database would be written and read over different buses.
  env["DBUS_SESSION_BUS_ADDRESS"] = peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS");
  std::map<std::string, std::optional<std::string>> saved;
  for (const auto& [k, v] : env) {
    const char* old = std::getenv(k.c_str());
    // An unset variable is kept as nullopt and not as an empty text, because the two must be
    // restored differently.
    saved[k] = old ? std::optional<std::string>(old) : std::nullopt;
    setenv(k.c_str(), v.c_str(), 1);
  }
  {
    // The inner block closes the database before the environment is put back and the program opens
    // the same file.
    auto db = core::open_accounts_db();
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(core::write_account_row(
        *db, account("2f1b7c1e-3f4e-4a51-9a7e-0c6f0f3d9b11", "Work", "work@example.com")));
    // This row has an id but no readable configuration. It must be passed over without stopping
    // the start, so three rows give two loaded accounts.
    ASSERT_TRUE(db->exec("INSERT INTO accounts (id, config_json) VALUES ('broken', '{not json')"));
    ASSERT_TRUE(core::write_account_row(
        *db, account("7d4e2b9a-1c3f-4e8d-b6a5-2f9c8e7d6a54", "Home", "home@example.org")));
  }
  for (const auto& [k, v] : saved) {
    if (v) {
      setenv(k.c_str(), v->c_str(), 1);
    } else {
      unsetenv(k.c_str());
    }
  }
  // A line of an earlier run that the new run keeps apart, in the .old file.
  const std::filesystem::path logs =
      home / "tmp" / ("zelvo-all-logs-" + std::to_string(::geteuid()));
  std::filesystem::create_directories(logs);
  std::filesystem::permissions(logs, std::filesystem::perms::owner_all);
  // Lies where the program will look for its log, since its TMPDIR is the home's tmp folder.
  std::ofstream(logs / "zelvo-all-ostrane.log") << "[00:00:00.000] [OLD] earlier run\n";

  AppOptions options;
  options.home = home;
  // Carries the bus address as well, which the driver then does not replace with the test's own.
  options.env = env;
  AppUnderTest app(options);
  std::vector<std::string> lines = log_lines(logs / "zelvo-all-ostrane.log");
  // The start-up indexing task may add its lines after these five.
  ASSERT_GE(lines.size(), 5u) << read_file(logs / "zelvo-all-ostrane.log");
  // The old line has moved over whole, and the new log begins with this run's first line.
  EXPECT_EQ(log_lines(logs / "zelvo-all-ostrane.log.old"),
            std::vector<std::string>{"[OLD] earlier run"});
  EXPECT_EQ(lines[0], "[SYSTEM] zelvo-all Desktop starting");
  EXPECT_EQ(lines[1], "[BRIDGE] Loaded 2 saved accounts");
  // Rows come in the database's order; both accounts are restored once.
  std::vector<std::string> restoring{lines[2], lines[3]};
  // Sorting makes the check independent of the row order; "Home" then comes before "Work".
  std::sort(restoring.begin(), restoring.end());
  EXPECT_EQ(restoring, (std::vector<std::string>{"[BRIDGE]   Restoring: Home (home@example.org)",
                                                 "[BRIDGE]   Restoring: Work (work@example.com)"}));
  EXPECT_EQ(lines[4], "[SYSTEM] Window created");
  EXPECT_EQ(app.invoke("main", "tray_quit_is_not_a_command")["ok"], false);
  // Choosing the item answers with an empty value, and the program ends by itself afterwards.
  // Status 0 tells a normal quit from a crash or a signal, which give another number.
  EXPECT_EQ(app.value({{"op", "tray_activate"}, {"tray", "main-tray"}, {"item", "tray_quit"}}),
            nullptr);
  EXPECT_EQ(app.wait_exit(milliseconds(10000)), 0);
  std::filesystem::remove_all(home);
}

TEST(Startup, WithoutAccountsTheLogHasOnlyTheSystemLines) {
  AppUnderTest app;
  std::vector<std::string> lines = log_lines(
      app.tmp_dir() / ("zelvo-all-logs-" + std::to_string(::geteuid())) / "zelvo-all-ostrane.log");
  // The comparison is exact: with no account there is neither a count line nor a restoring line.
  EXPECT_EQ(lines, (std::vector<std::string>{"[SYSTEM] zelvo-all Desktop starting",
                                             "[SYSTEM] Window created"}));
}

TEST(Tray, MenuTooltipAndQuitRemovingTheBlobFolder) {
  // A blob folder left by an earlier run is cleared by the setup step.
  std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("zelvo-host-tray-" + std::to_string(getpid()));
  std::filesystem::remove_all(home);
  // TMPDIR of the program is the home's tmp folder, so its blob folder is found below it.
  std::filesystem::path blobs = home / "tmp" / "zelvo" / "clipboard";
  std::filesystem::create_directories(blobs);
  chmod((home / "tmp" / "zelvo").c_str(), 0700);
  chmod(blobs.c_str(), 0700);
  std::ofstream(blobs / "old") << "left over";
  AppOptions options;
  options.home = home;
  AppUnderTest app(options);
  // The constructor has waited for the main page, so the setup step is over by now and no polling
  // is needed.
  EXPECT_FALSE(std::filesystem::exists(blobs));

  json tray = app.value({{"op", "tray"}, {"tray", "main-tray"}});
  ASSERT_EQ(tray["exists"], true) << tray;
  EXPECT_EQ(tray["tooltip"], "zelvo-all");
  // Arrays compare in order, so this fixes the sequence of the menu too, including the entry
  // without id and label before Quit.
  EXPECT_EQ(tray["items"], json::parse(R"([
    {"id": "tray_open", "label": "Open zelvo-all"},
    {"id": "tray_compose", "label": "Compose new mail"},
    {"id": "tray_settings", "label": "Settings"},
    {"id": "", "label": ""},
    {"id": "tray_quit", "label": "Quit"}])"));

  // The count is kept as JSON so that 4294967295, the largest 32-bit unsigned number, is sent
  // unchanged. Zero drops the unread part altogether. The three escaped bytes are the UTF-8 form
  // of a long dash.
  struct Count {
    json count;
    const char* tooltip;
  } counts[] = {{0, "zelvo-all"},
                {1, "zelvo-all \xE2\x80\x94 1 unread"},
                {4294967295u, "zelvo-all \xE2\x80\x94 4294967295 unread"}};
  for (const Count& c : counts) {
    EXPECT_EQ(app.invoke("main", "tray_set_unread_count", {{"count", c.count}})["ok"], true);
    EXPECT_EQ(app.value({{"op", "tray"}, {"tray", "main-tray"}})["tooltip"], c.tooltip);
  }
  // An empty text is taken as given and does not bring back the program's name.
  EXPECT_EQ(app.invoke("main", "tray_set_tooltip", {{"text", ""}})["ok"], true);
  EXPECT_EQ(app.value({{"op", "tray"}, {"tray", "main-tray"}})["tooltip"], "");

  // Compose: the main window comes back, then the page hears tray_compose.
  app.invoke("main", "window_hide");
  app.value({{"op", "tray_activate"}, {"tray", "main-tray"}, {"item", "tray_compose"}});
  // The tray request may be answered before the event has reached the page, so the page's list of
  // events is polled.
  ASSERT_TRUE(app.wait_true("main",
                            "return window.__probe.events.some((e) => e.event === 'tray_compose')",
                            milliseconds(5000)));
  EXPECT_EQ(app.window("main")["visible"], true);

  // A blob staged during the run is gone after Quit.
  std::filesystem::create_directories(blobs);
  // The folder was removed at start-up, so it is made again here with access for its owner alone.
  chmod(blobs.c_str(), 0700);
  std::ofstream(blobs / "staged") << "blob";
  app.value({{"op", "tray_activate"}, {"tray", "main-tray"}, {"item", "tray_quit"}});
  EXPECT_EQ(app.wait_exit(milliseconds(10000)), 0);
  // Checked after the process has ended, because quitting does the removal. The blob folder goes
  // and its parent stays.
  EXPECT_FALSE(std::filesystem::exists(blobs));
  EXPECT_TRUE(std::filesystem::exists(home / "tmp" / "zelvo"));
  std::filesystem::remove_all(home);
}

TEST(ConsoleLog, PathAndAppend) {
  AppUnderTest app;
  std::filesystem::path expected =
      app.data_dir() / "io.zelvo.desktop.app.zelvo-all" / "imap-cache" / "console.log";
  EXPECT_EQ(app.invoke("main", "console_log_path"),
            json({{"ok", true}, {"value", expected.string()}}));
  // Asking for the path creates the folder but not the file; the file appears with the first
  // appended line.
  EXPECT_TRUE(std::filesystem::is_directory(expected.parent_path()));
  EXPECT_FALSE(std::filesystem::exists(expected));
  EXPECT_EQ(app.invoke("main", "console_log_append", {{"line", "[Main] hello"}})["ok"], true);
  EXPECT_EQ(app.invoke("main", "console_log_append", {{"line", ""}})["ok"], true);
  EXPECT_EQ(app.invoke("main", "console_log_append", {{"line", "second\n"}})["ok"], true);
  // Each call adds one newline to whatever it gets. The empty line becomes "\n", and "second\n"
  // ends in two newlines because its own is not removed.
  EXPECT_EQ(read_file(expected), "[Main] hello\n\nsecond\n\n");
  // A missing key is refused with an error that names it; an empty line, as above, is a valid
  // value.
  EXPECT_EQ(app.invoke("main", "console_log_append", json::object())["error"],
            "invalid args `line` for command `console_log_append`: command console_log_append "
            "missing required key line");
}

}  // namespace
}  // namespace zelvo::test
