// Native CalDAV calendars in the program's real page: an account with a CalDAV URL on Radicale,
// its calendars discovered, and an event created, changed and removed through the page's `caldav`
// store and the program's real `caldav_*` commands, each checked at Radicale itself. A series
// edited from one of its occurrences keeps its own first start, and a copy that Radicale no longer
// holds is refused with the conflict text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/host/app_driver.h"
#include "e2e/web/radicale_dav.h"
#include "e2e/web/signed_in_program.h"
#include "support/command.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Gives each test a new calendar on Radicale and a program with its own home, then changes events
// through the page and checks them at the server. SetUp makes the calendar, waits until the page
// has mounted and adds the account, whose id becomes part of the calendar's path. A test first
// calls `discovered_path`, since creating an event needs that path. From there `driver` and
// `value_of` act through the page's store, while `stored` and `dav` go to Radicale without the
// program.
class CaldavProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Test name and process id together keep tests and parallel runs apart. The same text names
    // the home, the collection and the calendar, for example
    // `e2e-AStaleCopyGetsTheConflictText-4711` for process 4711.
    const std::string unique = name + "-" + std::to_string(::getpid());
    home_ = fs::temp_directory_path() / ("zelvo-caldav-page-" + unique);
    fs::remove_all(home_);
    collection_ = radicale("DAV_URL") + radicale("USER") + "/e2e-" + unique + "/";
    display_name_ = "E2E " + unique;
    const std::string made = dav("MKCALENDAR", collection_, calendar_body(display_name_));
    ASSERT_EQ(status_of(made), "201") << made;

    AppOptions options;
    options.program = web_program();
    options.home = home_;
    options.env = {{"DBUS_SESSION_BUS_ADDRESS", peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS")}};
    app_ = std::make_unique<AppUnderTest>(options);
    ASSERT_TRUE(
        until([&] { return log().find("app.mount complete") != std::string::npos; }, kWaitLimit))
        << app_->stderr_text();
    // The URL names the user's folder, one level above the new collection, so the calendar has to
    // be found by discovery.
    const json config = {{"name", "Dav"},
                         {"email", radicale("USER") + "@example.org"},
                         {"imap_host", ""},
                         {"caldav_url", radicale("DAV_URL") + radicale("USER") + "/"},
                         {"username", radicale("USER")},
                         {"password", radicale("PASS")}};
    json added = app_->invoke("main", "imap_add_account", {{"config", config}});
    ASSERT_EQ(added["ok"], true) << added;
    account_id_ = added["value"].value("id", "");
  }
  void TearDown() override {
    // This also runs when SetUp stopped early, where `app_` may still be null and the reset does
    // nothing. The program ends before its home is removed.
    dav("DELETE", collection_);
    app_.reset();
    fs::remove_all(home_);
  }

  // Calls an entry of the store driver in the main page; its {ok, value | error} answer.
  json driver(const std::string& entry, const json& args = json::array()) {
    static const std::string script =
        read_file(fs::path(std::getenv("ZELVO_BINARY_DIR")) / "tests/web/caldav-driver.js");
    EXPECT_FALSE(script.empty());
    // Arguments are written as JSON, which JavaScript reads as literals: `remove` with one uid
    // becomes `remove("<uid>")`. The script goes in front of the call each time, so no call relies
    // on an earlier one having installed it.
    std::string call = "return await window.__caldavDriver." + entry + "(";
    for (size_t i = 0; i < args.size(); ++i) call += (i ? ", " : "") + args[i].dump();
    return app_->eval("main", script + "\n" + call + ");");
  }
  // A failed call is recorded but does not stop the test. A missing value comes back as null,
  // which a loop reads as empty, so `discovered_path` then answers an empty path.
  json value_of(const std::string& entry, const json& args = json::array()) {
    json answer = driver(entry, args);
    EXPECT_EQ(answer["ok"], true) << entry << ": " << answer << "\n" << log();
    return answer["value"];
  }

  // The path of this test's calendar in the page, after a discovery; empty when not listed.
  std::string discovered_path() {
    for (const json& c : value_of("discover", {"2026-01-15T12:00:00"})) {
      // The page lists a calendar under its own name followed by the account's name in brackets.
      if (c["name"] == display_name_ + " (Dav)") {
        EXPECT_EQ(c["enabled"], true) << c;
        return c["path"];
      }
    }
    return "";
  }

  // The stored calendar object of UID at Radicale.
  std::string stored(const std::string& uid) { return dav("GET", collection_ + uid + ".ics"); }

  std::string log() { return app_ ? console_log(*app_) : ""; }

  fs::path home_;
  std::string collection_;
  std::string display_name_;
  std::string account_id_;
  std::unique_ptr<AppUnderTest> app_;
};

TEST_F(CaldavProgram, DiscoversCreatesUpdatesAndDeletesThroughThePageStore) {
  const std::string path = discovered_path();
  ASSERT_EQ(path, "__caldav__/" + account_id_ + "/" + collection_) << log();

  const json created = value_of(
      "create",
      {path, {{"title", "Review"}, {"start", "20260120T090000"}, {"end", "20260120T100000"}}});
  const std::string uid = created.get<std::string>();
  ASSERT_FALSE(uid.empty());
  // The line end is part of the search, so a longer title such as `Review moved` would not match.
  EXPECT_NE(stored(uid).find("SUMMARY:Review\r\n"), std::string::npos) << stored(uid);
  json events = value_of("events");
  ASSERT_EQ(events.size(), 1u) << events;
  EXPECT_EQ(events[0]["title"], "Review");
  EXPECT_EQ(events[0]["start"], "20260120T090000");

  value_of(
      "update",
      {uid, {{"title", "Review moved"}, {"start", "20260120T110000"}, {"end", "20260120T120000"}}});
  const std::string updated = stored(uid);
  EXPECT_NE(updated.find("SUMMARY:Review moved\r\n"), std::string::npos) << updated;
  EXPECT_NE(updated.find("DTSTART:20260120T110000\r\n"), std::string::npos) << updated;
  EXPECT_EQ(value_of("events")[0]["start"], "20260120T110000");

  value_of("remove", {uid});
  EXPECT_EQ(status_of(stored(uid)), "404");
  EXPECT_TRUE(value_of("events").empty());
}

TEST_F(CaldavProgram, EditingAllEventsFromAnOccurrenceKeepsTheSeriesStart) {
  const std::string path = discovered_path();
  ASSERT_FALSE(path.empty()) << log();
  const json input = {{"title", "Standup"},
                      {"start", "20260105T090000"},
                      {"end", "20260105T091500"},
                      {"rrule", {{"frequency", "WEEKLY"}, {"count", 3}}}};
  const std::string uid = value_of("create", {path, input}).get<std::string>();
  json second;
  for (const json& e : value_of("events")) {
    if (e["start"] == "20260112T090000") second = e;
  }
  ASSERT_TRUE(second.is_object()) << value_of("events");
  ASSERT_TRUE(second["recurrenceId"].is_string()) << second;

  // The occurrence's own id is passed, not the series' uid. The weekly series covers 5, 12 and 19
  // January, and the edit comes from the 12th. Taking that date as the new start would shift the
  // series to 12, 19 and 26 January, and a RECURRENCE-ID would mean that one occurrence had been
  // split off.
  value_of("update", {second["id"],
                      {{"title", "Daily standup"},
                       {"start", "20260112T090000"},
                       {"end", "20260112T091500"},
                       {"rrule", "FREQ=WEEKLY;COUNT=3"}}});
  const std::string text = stored(uid);
  EXPECT_NE(text.find("DTSTART:20260105T090000\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("SUMMARY:Daily standup\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("RECURRENCE-ID"), std::string::npos) << text;
  json titles = json::array();
  for (const json& e : value_of("events")) titles.push_back(e["title"]);
  EXPECT_EQ(titles, json({"Daily standup", "Daily standup", "Daily standup"}));
}

TEST_F(CaldavProgram, AStaleCopyGetsTheConflictText) {
  const std::string path = discovered_path();
  ASSERT_FALSE(path.empty()) << log();
  const std::string uid =
      value_of(
          "create",
          {path, {{"title", "Lunch"}, {"start", "20260121T120000"}, {"end", "20260121T130000"}}})
          .get<std::string>();
  // Another client changes the event after the page read it.
  std::string text = stored(uid);
  // The answer of `dav` carries the status as well as the body, so its last line is cut off before
  // the text is sent back.
  text = text.substr(0, text.rfind('\n'));
  // 13 is the length of `SUMMARY:Lunch`.
  const std::string changed = text.replace(text.find("SUMMARY:Lunch"), 13, "SUMMARY:Brunch");
  ASSERT_EQ(status_of(dav("PUT", collection_ + uid + ".ics", changed, "text/calendar")).at(0), '2');

  // `driver` is used because `value_of` would count the refusal as a failure. The events must not
  // be listed between the PUT and this call, or the page could pick up the changed copy and no
  // longer be stale.
  const json refused = driver(
      "update",
      {uid, {{"title", "Late lunch"}, {"start", "20260121T130000"}, {"end", "20260121T140000"}}});
  EXPECT_EQ(refused["ok"], false) << refused;
  EXPECT_EQ(refused["error"], "update_event: UID " + uid +
                                  " was changed on the server since it was read; list the events "
                                  "again");
  // The other client's title is still there, so the refused update overwrote nothing.
  EXPECT_NE(stored(uid).find("SUMMARY:Brunch\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zelvo::test
