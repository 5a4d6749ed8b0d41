// The calendar's event details in the program against the groupware test server, with stand-ins
// for zenity and the desktop's launchers first on PATH (the desktop portal is not on the bus): a
// file of the event's folder is saved through the real download_to_disk with the server's bytes,
// and viewed through the real download_and_open, which hands its copy to the launcher.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "e2e/host/app_driver.h"
#include "e2e/web/signed_in_program.h"
#include "integration/files/stub_programs.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

fs::path fresh_dir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() /
                 (name + "-" + std::to_string(::getpid()) + "-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir);
  return dir;
}

// Tomorrow at `hour` o'clock, local time, in the compact form; and that moment in milliseconds.
struct Moment {
  std::string compact;
  long long ms;
};

Moment tomorrow_at(int hour) {
  std::time_t now = std::time(nullptr) + 86400;
  std::tm day{};
  localtime_r(&now, &day);
  day.tm_hour = hour;
  day.tm_min = 0;
  day.tm_sec = 0;
  // With -1, mktime works out itself whether daylight saving time applies at the new hour; the
  // flag left by localtime_r belongs to the current time of day and could shift the result by an
  // hour.
  day.tm_isdst = -1;
  const std::time_t at = std::mktime(&day);
  char text[32];
  // For hour 15 the text ends in T150000; its 15 characters and the terminator fit the buffer.
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &day);
  return {text, static_cast<long long>(at) * 1000};
}

class CalendarFilesProgram : public ::testing::Test {
 protected:
  // Static and fed by parameters, because the initializer of app_ calls it while the fixture is
  // still being built.
  static AppOptions options(const fs::path& stubs, const fs::path& temp) {
    AppOptions o;
    o.program = web_program();
    const char* path = std::getenv("PATH");
    o.env = {{"DBUS_SESSION_BUS_ADDRESS", peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS")},
             {"PATH", stubs.string() + ":" + (path ? path : "/usr/bin:/bin")},
             {"TMPDIR", temp.string()}};
    return o;
  }

  CalendarFilesProgram() {
    for (const char* launcher : {"xdg-open", "gio", "gnome-open", "kde-open"})
      stubs_.add(launcher, 0);
    stubs_.add("zenity", 0, chosen_.string());
  }

  void SetUp() override {
    ASSERT_TRUE(wait_for_log(app_, "app.mount complete", kWaitLimit)) << app_.stderr_text();
    ASSERT_TRUE(submit_login_form(app_, kWaitLimit));
    ASSERT_TRUE(wait_for_log(app_, "[Mail] login sync", kWaitLimit)) << log();
  }

  std::string log() { return console_log(app_); }

  fs::path stub_dir_ = fresh_dir("zelvo-calendar-stubs");
  fs::path temp_ = fresh_dir("zelvo-calendar-tmp");
  fs::path chosen_ = fresh_dir("zelvo-calendar-saved") / "saved-board.txt";
  StubPrograms stubs_{stub_dir_.string()};
  AppUnderTest app_{options(stub_dir_, temp_)};
};

TEST_F(CalendarFilesProgram, DetailsDownloadAndViewGoThroughTheRealCommands) {
  const std::string user = peer_value("vexmo", "USER");
  const std::string folder = "Event Attachments/Board";
  const std::string bytes = "minutes kept on the server\n";
  control("files/write", {{"user", user}, {"path", folder + "/board.txt"}, {"text", bytes}});
  const Moment start = tomorrow_at(15);
  control("calendar/event",
          {{"user", user},
           {"mailbox", "Calendar"},
           {"event",
            {{"uid", "board@example.test"},
             {"summary", "Board meeting"},
             {"start", start.compact},
             {"end", tomorrow_at(16).compact},
             {"description", "Read first\n[eventfiles:~" + user + "/" + folder + "|r]"}}}});

  app_.eval("main", "location.hash = '#/calendar'; return null;");
  ASSERT_TRUE(app_.wait_true(
      "main", "return !!document.querySelector('[data-part=\"calendar-list\"]')", kWaitLimit))
      << log();
  const std::string calendar = store("calendar");
  app_.eval("main", "await " + calendar + ".setCurrentDate(new Date(" + std::to_string(start.ms) +
                        ")); return null;");
  const std::string event = calendar + ".events.find((e) => e.uid === 'board@example.test')";
  ASSERT_TRUE(app_.wait_true("main", "return !!" + event, kWaitLimit)) << log();
  app_.eval("main", calendar + ".selectEvent(" + event + "); return null;");
  // An expression, not an element: each script looks the row up again, so a redrawn list does no
  // harm. While there is no row, ?. gives undefined and the wait goes on.
  const std::string row = "document.querySelector('[data-part=\"event-folder-file\"]')";
  ASSERT_TRUE(
      app_.wait_true("main", "return " + row + "?.dataset.file === 'board.txt'", kWaitLimit))
      << log();

  app_.eval("main",
            row + ".querySelector('[data-action=\"download-file\"]').click(); return null;");
  // Comparing the whole content keeps the wait going while the file is missing or partly written.
  ASSERT_TRUE(until([&] { return read_file(chosen_) == bytes; }, kWaitLimit)) << log();
  auto calls = stubs_.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("zenity [--file-selection] [--save] [--confirm-overwrite] ", 0), 0u)
      << calls[0];
  EXPECT_NE(calls[0].find("/board.txt]"), std::string::npos) << calls[0];

  app_.eval("main", row + ".querySelector('[data-action=\"view-file\"]').click(); return null;");
  const fs::path viewed = temp_ / "zelvo" / "ViewFiles" / "board.txt";
  // Waiting for two or more and then asserting exactly two lets a second launcher started for the
  // same click fail the test.
  ASSERT_TRUE(until([&] { return stubs_.calls().size() >= 2; }, kWaitLimit)) << log();
  calls = stubs_.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], "xdg-open [" + viewed.string() + "]");
  EXPECT_EQ(read_file(viewed), bytes);
}

}  // namespace
}  // namespace zelvo::test
