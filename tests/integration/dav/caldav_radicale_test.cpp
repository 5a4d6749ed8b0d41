// Calendars against the Radicale peer, through the caldav_* commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "integration/dav/dav_harness.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;

// Fills in each field a page would send, so that a listed event can be compared with it whole. The
// calendar_id stays blank here; a listing gives it back as the URL of the calendar.
json event_json(const std::string& uid, const std::string& summary, const std::string& start,
                const std::string& end, bool all_day = false) {
  return {{"uid", uid},
          {"calendar_id", ""},
          {"summary", summary},
          {"description", ""},
          {"location", ""},
          {"start", start},
          {"end", end},
          {"all_day", all_day},
          {"recurrence", nullptr},
          {"attendees", json::array()},
          {"organizer", nullptr},
          {"status", ""},
          {"attachments", json::array()},
          {"ical_raw", ""}};
}

// Each test gets an account and a new calendar with a random name, so fixed uids such as "chg"
// cannot clash with what another test left on the server. create() and events() send their
// commands through the harness for whatever account_ and calendar_ hold at that moment, so a test
// can redirect both helpers by assigning to those two.
class CalDavRadicaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = radicale_url() + radicale_user() + "/";
    // The first URL is the CalDAV one. AccountWithoutCalDavUrl leaves it empty and gives only the
    // second.
    auto config = radicale_account(home_, std::nullopt);
    account_ = config.id;
    harness_.add_account(config);
    calendar_ = make_calendar(random_id(), "Cal", "#112233");
  }

  // The reply is the uid as a string on success and an object with "error" on failure, which is
  // why callers check is_string() before going on.
  json create(const json& event) {
    return harness_.call("caldav_create_event",
                         {{"accountId", account_}, {"calendarId", calendar_}, {"event", event}});
  }
  json events(const std::string& from, const std::string& to) {
    return harness_.call(
        "caldav_get_events",
        {{"accountId", account_}, {"calendarId", calendar_}, {"from", from}, {"to", to}});
  }
  // The pointer leads into `list`, so the list must be a variable that outlives it, not the
  // temporary result of events(). It is null when no item matches, and for a series it is the
  // first listed occurrence only.
  static const json* by_uid(const json& list, const std::string& uid) {
    for (const auto& item : list) {
      if (item.value("uid", "") == uid) return &item;
    }
    return nullptr;
  }

  DavHarness harness_;
  std::string home_;
  std::string account_;
  std::string calendar_;
};

TEST_F(CalDavRadicaleTest, CalendarsAreDiscoveredWithNameAndColour) {
  const std::string name = random_id();
  // The name is handed over already escaped for XML, so "&amp;" must come back as a plain "&". The
  // colour has eight digits, and the last two must survive as well.
  const std::string url = make_calendar(name, "Work &amp; Play", "#FF8800FF");
  json calendars = harness_.call("caldav_get_calendars", {{"accountId", account_}});
  ASSERT_TRUE(calendars.is_array()) << calendars;
  const json* found = nullptr;
  for (const auto& c : calendars) {
    // The account also holds the calendar made in SetUp, so the new one is picked by its URL and
    // not by its position.
    if (c["id"] == url) found = &c;
  }
  ASSERT_NE(found, nullptr) << calendars.dump(2);
  // Comparing the whole text also fails on an additional key, not just on a wrong value.
  EXPECT_EQ(found->dump(),
            json({{"color", "#FF8800FF"}, {"id", url}, {"name", "Work & Play"}, {"writable", true}})
                .dump());
}

TEST_F(CalDavRadicaleTest, CalendarsOverVerifiedTls) {
  // Has to come before the call: the server's certificate is verified, and the test authority is
  // what vouches for it.
  use_test_ca("radicale");
  const std::string https_home = peer_value("radicale", "DAVS_URL") + radicale_user() + "/";
  auto config = radicale_account(https_home, std::nullopt);
  harness_.add_account(config);
  json calendars = harness_.call("caldav_get_calendars", {{"accountId", config.id}});
  ASSERT_TRUE(calendars.is_array()) << calendars;
  // The calendar was made over the plain URL. Its address over TLS has the same path, so only the
  // base in front is exchanged.
  const std::string expected =
      peer_value("radicale", "DAVS_URL") + calendar_.substr(radicale_url().size());
  EXPECT_TRUE(std::any_of(calendars.begin(), calendars.end(), [&](const json& c) {
    return c["id"] == expected;
  })) << calendars.dump(2);
}

TEST_F(CalDavRadicaleTest, CreateAnswersTheUidAndNeverOverwrites) {
  EXPECT_EQ(create(event_json("dup-1", "first", "20250301T090000Z", "20250301T100000Z")), "dup-1");
  json second = create(event_json("dup-1", "second", "20250301T090000Z", "20250301T100000Z"));
  ASSERT_TRUE(second.contains("error")) << second;
  // The file is named after the uid, so the second event meets the first one's dup-1.ics and the
  // server refuses with 412. Only the start is compared, as the text after the status is the
  // server's own.
  EXPECT_TRUE(second["error"].get<std::string>().starts_with(
      "create_event PUT " + calendar_ + "dup-1.ics → 412 Precondition Failed: "))
      << second;
  // Here the range is written with dashes, colons and milliseconds, elsewhere in the compact form;
  // the command takes both.
  json listed = events("2025-03-01T00:00:00.000Z", "2025-03-02T00:00:00.000Z");
  ASSERT_EQ(listed.size(), 1u) << listed;
  EXPECT_EQ(listed[0]["summary"], "first");

  json fresh = create(event_json("", "no uid", "20250302T090000Z", "20250302T100000Z"));
  ASSERT_TRUE(fresh.is_string()) << fresh;
  // An empty uid gets a generated one, in the length of a UUID's text: 32 hex digits and 4 dashes.
  EXPECT_EQ(fresh.get<std::string>().size(), 36u);
}

TEST_F(CalDavRadicaleTest, EventsInTheRangeOnly) {
  ASSERT_TRUE(
      create(event_json("in", "inside", "20250310T090000Z", "20250310T100000Z")).is_string());
  ASSERT_TRUE(
      create(event_json("out", "outside", "20250510T090000Z", "20250510T100000Z")).is_string());
  // The end of an all-day event is exclusive in iCalendar, so 15 to 16 March is the single day of
  // the 15th.
  json all_day = event_json("day", "all day", "20250315", "20250316", true);
  all_day["attachments"] = json::array({{{"filename", "hello.txt"},
                                         {"mime_type", "text/plain"},
                                         {"inline_base64", "SGVsbG8gd29ybGQ="}},
                                        {{"filename", "spec.pdf"},
                                         {"mime_type", "application/pdf"},
                                         {"url", "https://files.example.com/spec.pdf"}}});
  ASSERT_TRUE(create(all_day).is_string());

  // The range ends on 1 April, so "in" (10 March) and "day" (15 March) are listed and "out" (10
  // May) is not.
  json listed = events("20250301T000000Z", "20250401T000000Z");
  ASSERT_TRUE(listed.is_array()) << listed;
  ASSERT_EQ(listed.size(), 2u) << listed.dump(2);
  EXPECT_EQ(by_uid(listed, "out"), nullptr);
  const json* inside = by_uid(listed, "in");
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ((*inside)["all_day"], false);
  EXPECT_EQ((*inside)["start"], "20250310T090000Z");
  EXPECT_EQ((*inside)["calendar_id"], calendar_);
  EXPECT_NE((*inside)["ical_raw"].get<std::string>().find("UID:in"), std::string::npos);
  const json* day = by_uid(listed, "day");
  ASSERT_NE(day, nullptr);
  EXPECT_EQ((*day)["all_day"], true);
  EXPECT_EQ((*day)["start"], "20250315");
  ASSERT_EQ((*day)["attachments"].size(), 2u);
  // The size is worked out from the content: 16 base64 characters stand for 12 bytes, less one for
  // the single "=", which makes 11.
  EXPECT_EQ((*day)["attachments"][0].dump(), json({{"filename", "hello.txt"},
                                                   {"inline_base64", "SGVsbG8gd29ybGQ="},
                                                   {"mime_type", "text/plain"},
                                                   {"size", 11},
                                                   {"url", ""}})
                                                 .dump());
  EXPECT_EQ((*day)["attachments"][1]["url"], "https://files.example.com/spec.pdf");
  // A linked attachment carries only its URL, so its size is given as 0.
  EXPECT_EQ((*day)["attachments"][1]["size"], 0);
}

TEST_F(CalDavRadicaleTest, UpdateAndDeleteByUidWithTheEtagRead) {
  // Through a recording proxy, to see the conditional requests.
  RecordingProxy proxy;
  auto config = radicale_account(proxy.url("/" + radicale_user() + "/"), std::nullopt);
  account_ = config.id;
  harness_.add_account(config);
  // calendar_ has to go through the proxy like the account, or the requests would bypass the
  // recording. Taking one off the base's length keeps its final slash, so the path handed to the
  // proxy begins with "/".
  calendar_ = proxy.url(calendar_.substr(radicale_url().size() - 1));
  ASSERT_TRUE(
      create(event_json("chg", "before", "20250320T090000Z", "20250320T100000Z")).is_string());
  json changed = event_json("ignored", "after", "20250320T110000Z", "20250320T120000Z");
  // Forgets the requests of the create, so that the count below covers the update alone.
  proxy.clear();
  EXPECT_EQ(
      harness_.call(
          "caldav_update_event",
          {{"accountId", account_}, {"calendarId", calendar_}, {"uid", "chg"}, {"event", changed}}),
      nullptr);
  auto sent = proxy.requests();
  // The event was created but not yet listed, so the update first sends a REPORT to find it by uid
  // and learn its ETag, then a PUT bound to that ETag.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "REPORT");
  EXPECT_EQ(sent[1].method, "PUT");
  // The event sent along calls itself "ignored", yet the file is chg.ics: the uid given to the
  // command decides which event changes, and it stays the uid of the stored one.
  EXPECT_EQ(sent[1].target.substr(sent[1].target.rfind('/')), "/chg.ics");
  const auto etag = sent[1].header("If-Match");
  ASSERT_TRUE(etag);
  // Must begin with a quote: a weak ETag would begin with W/, and If-Match never matches weak
  // ones.
  EXPECT_TRUE(etag->starts_with("\"") && etag->ends_with("\"")) << *etag;

  json listed = events("20250301T000000Z", "20250401T000000Z");
  ASSERT_EQ(listed.size(), 1u) << listed;
  EXPECT_EQ(listed[0]["uid"], "chg");
  EXPECT_EQ(listed[0]["summary"], "after");
  EXPECT_EQ(listed[0]["start"], "20250320T110000Z");

  // An unknown uid is an error; an update must not create the event instead.
  EXPECT_EQ(harness_.call("caldav_update_event", {{"accountId", account_},
                                                  {"calendarId", calendar_},
                                                  {"uid", "nope"},
                                                  {"event", changed}}),
            json({{"error", "update_event: UID nope not found in " + calendar_}}));
  proxy.clear();
  EXPECT_EQ(harness_.call("caldav_delete_event",
                          {{"accountId", account_}, {"calendarId", calendar_}, {"uid", "chg"}}),
            nullptr);
  // The listing told which version the page holds: the DELETE goes out under its ETag at once.
  sent = proxy.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "DELETE");
  EXPECT_TRUE(sent[0].header("If-Match"));
  EXPECT_NE(sent[0].header("If-Match"), etag);  // the update gave the event a new ETag
  EXPECT_EQ(events("20250301T000000Z", "20250401T000000Z"), json::array());
  // Deleting again answers "not found" and not success, so what was learnt of the event before
  // does not outlive it.
  EXPECT_EQ(harness_.call("caldav_delete_event",
                          {{"accountId", account_}, {"calendarId", calendar_}, {"uid", "chg"}}),
            json({{"error", "delete_event: UID chg not found in " + calendar_}}));
}

TEST_F(CalDavRadicaleTest, LongEscapedNonAsciiTextsRoundTrip) {
  json event = event_json("texts", "", "20250322T090000Z", "20250322T100000Z");
  // Commas, semicolons and backslashes have to be escaped in iCalendar text. The 90 x's push the
  // line past the 75 octets after which it is folded, and the characters of several bytes must not
  // be damaged by a fold.
  event["summary"] = "Überprüfung, Planung; Résumé \\ 日本語の会議 " + std::string(90, 'x') + " 🎉";
  event["description"] =
      "Zeile eins\nZeile zwei, mit Komma; und Semikolon\n" + std::string(200, 'd');
  event["location"] = "Café \"Zum Ölberg\", Straße 5";
  event["status"] = "CONFIRMED";
  // The comma in this name and the colon in "Bob: Ops" below would end a parameter value early
  // unless it is written in quotes.
  event["organizer"] = {{"name", "Müller, Anna"}, {"email", "anna@example.com"}};
  // The second attendee has no name, and must come back with an empty one, not with the address in
  // its place.
  event["attendees"] = json::array({{{"name", "Bob: Ops"}, {"email", "bob@example.com"}},
                                    {{"name", ""}, {"email", "carol@example.com"}}});
  // The second occurrence falls on 29 March, outside the range asked for below, so one entry is
  // listed.
  event["recurrence"] = "FREQ=WEEKLY;COUNT=2";
  ASSERT_EQ(create(event), "texts");
  json listed = events("20250322T000000Z", "20250323T000000Z");
  ASSERT_EQ(listed.size(), 1u) << listed;
  json read = listed[0];
  read.erase("ical_raw");
  // The keys etag, recurrence_id and tzid are added by the listing and not sent by the page. They
  // are checked here, then erased so that all the rest can be compared in one go.
  EXPECT_TRUE(read["etag"].is_string());
  EXPECT_EQ(read["recurrence_id"], "20250322T090000Z");  // the first of the series
  EXPECT_EQ(read["tzid"], nullptr);
  read.erase("etag");
  read.erase("recurrence_id");
  read.erase("tzid");
  json expected = event;
  expected.erase("ical_raw");
  expected["calendar_id"] = calendar_;
  EXPECT_EQ(read, expected);
}

// Weekly on Tuesdays at 10:00 Berlin time, six times from 10 March 2026 (summer time from
// 29 March), its 24 March meeting moved to Wednesday by another client.
const char* const kWeekly =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Client//EN\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nEND:DAYLIGHT\r\n"
    "END:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\nUID:weekly\r\nDTSTAMP:20260101T000000Z\r\n"
    "DTSTART;TZID=Europe/Berlin:20260310T100000\r\nDTEND;TZID=Europe/Berlin:20260310T110000\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=6\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:weekly\r\nDTSTAMP:20260101T000000Z\r\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20260324T100000\r\n"
    "DTSTART;TZID=Europe/Berlin:20260325T100000\r\nDTEND;TZID=Europe/Berlin:20260325T110000\r\n"
    "SUMMARY:Weekly moved\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// "start recurrence-id zone summary" of each listed occurrence, in listing order.
std::vector<std::string> occurrences(const json& list) {
  std::vector<std::string> out;
  for (const json& e : list) {
    // The "-" stands in only for an absent key. A null, which tzid is for an event in UTC, would
    // make value() throw, so the lists given here must hold events with a zone.
    out.push_back(e["start"].get<std::string>() + " " + e.value("recurrence_id", "-") + " " +
                  e.value("tzid", "-") + " " + e["summary"].get<std::string>());
  }
  // The times have a fixed width, so sorting as text sorts by start, and the comparisons do not
  // depend on the order in which the server answers.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(CalDavRadicaleTest, OneOccurrenceIsMovedAndRemovedAloneAcrossTheChangeOfTime) {
  // Stored by curl straight on the server, so the service meets a series it did not write, with a
  // zone definition and a moved occurrence of another client's making.
  ASSERT_EQ(curl_status({"-X", "PUT", "-H", "Content-Type: text/calendar", "--data-binary", kWeekly,
                         calendar_ + "weekly.ics"}),
            201);
  const std::string from = "20260301T000000Z";
  const std::string to = "20260501T000000Z";
  // The local time stays at 10:00 on both sides of 29 March, although in UTC it goes from 09:00 to
  // 08:00. The moved meeting starts on the 25th but keeps the 24th as its recurrence id, the slot
  // in the series that it replaces.
  const std::vector<std::string> before = {
      "20260310T100000 20260310T100000 Europe/Berlin Weekly",
      "20260317T100000 20260317T100000 Europe/Berlin Weekly",
      "20260325T100000 20260324T100000 Europe/Berlin Weekly moved",
      "20260331T100000 20260331T100000 Europe/Berlin Weekly",
      "20260407T100000 20260407T100000 Europe/Berlin Weekly",
      "20260414T100000 20260414T100000 Europe/Berlin Weekly",
  };
  json listed = events(from, to);
  ASSERT_TRUE(listed.is_array()) << listed;
  ASSERT_EQ(occurrences(listed), before);

  // The page takes the 31 March meeting and moves it one hour later.
  json moved;
  for (const json& e : listed) {
    if (e["recurrence_id"] == "20260331T100000") moved = e;
  }
  moved["start"] = "20260331T110000";
  moved["end"] = "20260331T120000";
  // The event still has its recurrence_id from the listing, and that limits the change to this
  // occurrence, though the uid is that of the whole series.
  EXPECT_EQ(harness_.call("caldav_update_event", {{"accountId", account_},
                                                  {"calendarId", calendar_},
                                                  {"uid", "weekly"},
                                                  {"event", moved}}),
            nullptr);
  std::vector<std::string> after = before;
  // Only the start changes. The recurrence id stays at 10:00, as it names the original slot and
  // not the new time.
  after[3] = "20260331T110000 20260331T100000 Europe/Berlin Weekly";
  listed = events(from, to);
  EXPECT_EQ(occurrences(listed), after);
  const std::string stored = fetch(calendar_ + "weekly.ics");
  // The series itself must still start at 10:00 on 10 March; the move is stored beside it as an
  // override that names its slot in the same zone.
  EXPECT_NE(stored.find("DTSTART;TZID=Europe/Berlin:20260310T100000"), std::string::npos) << stored;
  EXPECT_NE(stored.find("RECURRENCE-ID;TZID=Europe/Berlin:20260331T100000"), std::string::npos)
      << stored;

  // Then the page removes it, from the copy of the latest listing.
  json removed;
  for (const json& e : listed) {
    if (e["recurrence_id"] == "20260331T100000") removed = e;
  }
  // The recurrenceId confines the removal to one meeting. The etag has to come from the listing
  // after the move, since the move changed the stored file and the ETag of the first listing is
  // stale.
  EXPECT_EQ(harness_.call("caldav_delete_event", {{"accountId", account_},
                                                  {"calendarId", calendar_},
                                                  {"uid", "weekly"},
                                                  {"recurrenceId", removed["recurrence_id"]},
                                                  {"etag", removed["etag"]}}),
            nullptr);
  after.erase(after.begin() + 3);
  EXPECT_EQ(occurrences(events(from, to)), after);

  // Moving the whole series an hour later keeps the moved meeting and the removed one as they
  // were: each still names its own week.
  json series = events(from, to)[0];
  // Without a recurrence id the event stands for the whole series; with it, only the meeting of 10
  // March would move.
  series.erase("recurrence_id");
  series["start"] = "20260310T110000";
  series["end"] = "20260310T120000";
  EXPECT_EQ(harness_.call("caldav_update_event", {{"accountId", account_},
                                                  {"calendarId", calendar_},
                                                  {"uid", "weekly"},
                                                  {"event", series}}),
            nullptr);
  // The slot of the moved meeting goes from 24 March 10:00 to 11:00 with the series, while its own
  // start stays on the 25th at 10:00. The removal has to follow in the same way: if it still named
  // 31 March 10:00, it would match nothing and the meeting would reappear at 11:00.
  EXPECT_EQ(occurrences(events(from, to)),
            (std::vector<std::string>{
                "20260310T110000 20260310T110000 Europe/Berlin Weekly",
                "20260317T110000 20260317T110000 Europe/Berlin Weekly",
                "20260325T100000 20260324T110000 Europe/Berlin Weekly moved",
                "20260407T110000 20260407T110000 Europe/Berlin Weekly",
                "20260414T110000 20260414T110000 Europe/Berlin Weekly",
            }));
  // 1 April 2026 is a Wednesday and the series falls on Tuesdays, so there is nothing to remove,
  // and the answer says so instead of reporting success.
  EXPECT_EQ(harness_.call("caldav_delete_event", {{"accountId", account_},
                                                  {"calendarId", calendar_},
                                                  {"uid", "weekly"},
                                                  {"recurrenceId", "20260401T100000"}}),
            json({{"error", "delete_event: UID weekly has no occurrence 20260401T100000"}}));
}

TEST_F(CalDavRadicaleTest, AStaleCopyGetsTheConflictAndTheOtherChangeSurvives) {
  ASSERT_EQ(create(event_json("stale", "Mine", "20250324T090000Z", "20250324T100000Z")), "stale");
  // at() throws when the list is empty or the reply is an error object, where [0] on an empty
  // array would quietly add a null.
  json copy = events("20250301T000000Z", "20250401T000000Z").at(0);
  ASSERT_TRUE(copy["etag"].is_string()) << copy;

  // Another client changes the event; the page lists again before it saves its old copy.
  std::string theirs = fetch(calendar_ + "stale.ics");
  // 12 is the length of "SUMMARY:Mine", so exactly that text is replaced. Were it not found,
  // replace() would throw.
  theirs.replace(theirs.find("SUMMARY:Mine"), 12, "SUMMARY:Theirs");
  // This PUT carries no If-Match, so it overwrites whatever is there, as a client that knows
  // nothing of the page would.
  ASSERT_EQ(curl_status({"-X", "PUT", "-H", "Content-Type: text/calendar", "--data-binary", theirs,
                         calendar_ + "stale.ics"}),
            201);
  // After this listing the service has seen the new version. If it used the latest ETag it knows,
  // the old copy would now overwrite the other change; only the etag inside the copy gives the
  // conflict away.
  json relisted = events("20250301T000000Z", "20250401T000000Z");
  ASSERT_EQ(relisted.size(), 1u);
  EXPECT_EQ(relisted[0]["summary"], "Theirs");

  copy["location"] = "Room 1";
  EXPECT_EQ(
      harness_.call(
          "caldav_update_event",
          {{"accountId", account_}, {"calendarId", calendar_}, {"uid", "stale"}, {"event", copy}}),
      json({{"error",
             "update_event: UID stale was changed on the server since it was "
             "read; list the events again"}}));
  // The delete has no event to carry the etag, so the page passes it on its own, and a stale one
  // is refused just like the update.
  EXPECT_EQ(harness_.call("caldav_delete_event", {{"accountId", account_},
                                                  {"calendarId", calendar_},
                                                  {"uid", "stale"},
                                                  {"etag", copy["etag"]}}),
            json({{"error",
                   "delete_event: UID stale was changed on the server since it was "
                   "read; list the events again"}}));
  // Read directly from the server, so it shows the stored file: the other client's title is kept
  // and nothing of the refused copy got in.
  const std::string stored = fetch(calendar_ + "stale.ics");
  EXPECT_NE(stored.find("SUMMARY:Theirs"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("Room 1"), std::string::npos) << stored;
}

TEST_F(CalDavRadicaleTest, AccountWithoutCalDavUrl) {
  auto config = radicale_account(std::nullopt, home_);
  harness_.add_account(config);
  // With no CalDAV URL there is simply nothing to list, which is an empty array and no error; only
  // an attempt to write is refused.
  EXPECT_EQ(harness_.call("caldav_get_calendars", {{"accountId", config.id}}), json::array());
  // The start "1" and end "2" are no dates, yet the answer is about the missing configuration, so
  // the event's contents play no part in it.
  EXPECT_EQ(harness_.call("caldav_create_event", {{"accountId", config.id},
                                                  {"calendarId", calendar_},
                                                  {"event", event_json("x", "", "1", "2")}}),
            json({{"error", "not configured"}}));
}

TEST_F(CalDavRadicaleTest, WrongPasswordIsUnauthorized) {
  // A second account for the same home, added under its own id, so only the password differs from
  // the one that SetUp uses.
  auto config = radicale_account(home_, std::nullopt);
  config.password = "wrong";
  harness_.add_account(config);
  json reply = harness_.call("caldav_get_calendars", {{"accountId", config.id}});
  ASSERT_TRUE(reply.contains("error")) << reply;
  // The message names the request that failed and its status. What follows is the server's own
  // text and is left out of the comparison.
  EXPECT_TRUE(
      reply["error"].get<std::string>().starts_with("PROPFIND " + home_ + " → 401 Unauthorized: "))
      << reply;
}

}  // namespace
}  // namespace zelvo::test
