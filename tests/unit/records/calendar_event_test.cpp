/*
 * Checks the conversion of calendar events from and to JSON values. Each test starts from a
 * minimal event, changes a few keys, and compares the record that is read, the value written back
 * or the error. The input is already parsed, so the error texts carry no line or column. The
 * record, its addresses and its attachments can each be given as an object or as an array of
 * values in declared order, but are written as objects.
 */
#include "records/calendar_event.h"

#include <gtest/gtest.h>

#include <string>

#include "records/json_writer.h"

namespace zelvo::records {
namespace {

using nlohmann::json;

// The 11 keys without a default. The other six of the 17 may be missing: etag, recurrence,
// recurrence_id, organizer, tzid and attachments.
json required_event() {
  return json::parse(R"({"uid":"e1","calendar_id":"https://dav/cal/","summary":"Standup",
    "description":"","location":"Room 1","start":"20240102T090000Z","end":"20240102T091500Z",
    "all_day":false,"attendees":[{"name":"Ann","email":"ann@x"}],"status":"CONFIRMED",
    "ical_raw":""})");
}

TEST(CalendarEvent, RequiredKeysOnlyReadAndWriteAll17Keys) {
  auto read = calendar_event_from_value(required_event());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->recurrence, std::nullopt);
  EXPECT_EQ(read->organizer, std::nullopt);
  EXPECT_TRUE(read->attachments.empty());
  // The missing options are written out: attachments as an empty list, the other five as null. The
  // keys come out sorted because the value is a nlohmann::json object.
  EXPECT_EQ(dump_compact(calendar_event_to_value(*read)),
            R"({"all_day":false,"attachments":[],"attendees":[{"email":"ann@x","name":"Ann"}],)"
            R"("calendar_id":"https://dav/cal/","description":"","end":"20240102T091500Z",)"
            R"("etag":null,"ical_raw":"","location":"Room 1","organizer":null,)"
            R"("recurrence":null,"recurrence_id":null,"start":"20240102T090000Z",)"
            R"("status":"CONFIRMED","summary":"Standup","tzid":null,"uid":"e1"})");
}

TEST(CalendarEvent, VersionOccurrenceAndZoneAreOptional) {
  json j = required_event();
  // The quotes belong to the etag itself and must come back unchanged.
  j["etag"] = "\"v1\"";
  j["recurrence_id"] = "20240102T090000";
  j["tzid"] = "Europe/Berlin";
  auto read = calendar_event_from_value(j);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->etag, "\"v1\"");
  EXPECT_EQ(read->recurrence_id, "20240102T090000");
  EXPECT_EQ(read->tzid, "Europe/Berlin");
  const json written = calendar_event_to_value(*read);
  for (const char* key : {"etag", "recurrence_id", "tzid"}) EXPECT_EQ(written[key], j[key]) << key;
  // Null over an earlier value reads as none, just like a missing key.
  j["etag"] = nullptr;
  j["tzid"] = nullptr;
  read = calendar_event_from_value(j);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->etag, std::nullopt);
  EXPECT_EQ(read->tzid, std::nullopt);
  // An optional text still has to be a text when it is present and not null.
  j["tzid"] = 3;
  EXPECT_EQ(calendar_event_from_value(j).error(), "invalid type: integer `3`, expected a string");
}

TEST(CalendarEvent, FullEventRoundTripsAndAttachmentsTakeTheirDefaults) {
  json j = required_event();
  j["recurrence"] = "FREQ=WEEKLY;INTERVAL=2";
  // The array form of an address is name, then email. It is written back as an object, as checked
  // further down.
  j["organizer"] = json::array({"Org", "org@x"});
  // The object form may leave out url, inline_base64 and size, which become empty texts and 0. The
  // array form gives the five values in the order filename, mime_type, url, inline_base64, size.
  j["attachments"] = json::parse(R"([{"filename":"a.pdf","mime_type":"application/pdf"},
    ["b.png","image/png","","iVBORw0K",6]])");
  // An undeclared key does not stop the read.
  j["color"] = "#ff0000";
  auto read = calendar_event_from_value(j);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->organizer, (Address{"Org", "org@x"}));
  ASSERT_EQ(read->attachments.size(), 2u);
  EXPECT_EQ(read->attachments[0], (EventAttachment{"a.pdf", "application/pdf", "", "", 0}));
  EXPECT_EQ(read->attachments[1], (EventAttachment{"b.png", "image/png", "", "iVBORw0K", 6}));
  json written = calendar_event_to_value(*read);
  EXPECT_EQ(
      dump_compact(written["attachments"][0]),
      R"({"filename":"a.pdf","inline_base64":"","mime_type":"application/pdf","size":0,"url":""})");
  EXPECT_EQ(written["organizer"], json::parse(R"({"email":"org@x","name":"Org"})"));
  // The written value uses the object forms throughout, so reading it again shows that both input
  // forms lead to the same record.
  auto reread = calendar_event_from_value(written);
  ASSERT_TRUE(reread.ok()) << reread.error();
  EXPECT_EQ(*reread, *read);
}

TEST(CalendarEvent, ReaderErrorTexts) {
  struct Case {
    const char* what;
    json value;
    std::string error;
  };
  // Both helpers start from a fresh minimal event, so no case sees another one's change.
  auto with = [](const char* key, json value) {
    json j = required_event();
    j[key] = std::move(value);
    return j;
  };
  auto without = [](std::initializer_list<const char*> keys) {
    json j = required_event();
    for (const char* k : keys) j.erase(k);
    return j;
  };
  // Attachments may be missing but not null, unlike recurrence and organizer below. With uid and
  // status both gone, uid is named: the check goes by declared order, not by the sorted order of
  // the JSON object. A size of -1 is an integer out of range and so an invalid value, while 1.5 is
  // an invalid type.
  const Case cases[] = {
      {"attachments null", with("attachments", nullptr), "invalid type: null, expected a sequence"},
      {"attendees null", with("attendees", nullptr), "invalid type: null, expected a sequence"},
      {"all_day as text", with("all_day", "true"),
       R"(invalid type: string "true", expected a boolean)"},
      {"all_day as number", with("all_day", 1), "invalid type: integer `1`, expected a boolean"},
      {"no ical_raw", without({"ical_raw"}), "missing field `ical_raw`"},
      {"no uid, no status", without({"uid", "status"}), "missing field `uid`"},
      {"size -1",
       with("attachments", json::parse(R"([{"filename":"f","mime_type":"m","size":-1}])")),
       "invalid value: integer `-1`, expected u64"},
      {"size 1.5",
       with("attachments", json::parse(R"([{"filename":"f","mime_type":"m","size":1.5}])")),
       "invalid type: floating point `1.5`, expected u64"},
      {"attachment without both names", with("attachments", json::parse(R"([{"size":1}])")),
       "missing field `filename`"},
      {"short attachment array", with("attachments", json::parse(R"([["f"]])")),
       "invalid length 1, expected struct EventAttachment with 5 elements"},
      {"organizer without email", with("organizer", json::parse(R"({"name":"O"})")),
       "missing field `email`"},
      {"event as text", json("x"), R"(invalid type: string "x", expected struct CalendarEvent)"},
      {"event as null", json(nullptr), "invalid type: null, expected struct CalendarEvent"},
      {"event as boolean", json(true),
       "invalid type: boolean `true`, expected struct CalendarEvent"},
      {"event as float", json(2.5),
       "invalid type: floating point `2.5`, expected struct CalendarEvent"},
  };
  for (const auto& c : cases) {
    auto read = calendar_event_from_value(c.value);
    ASSERT_FALSE(read.ok()) << c.what;
    EXPECT_EQ(read.error(), c.error) << c.what;
  }
  // For these two options null is accepted and means none.
  auto nulls = calendar_event_from_value(with("recurrence", nullptr));
  ASSERT_TRUE(nulls.ok());
  nulls = calendar_event_from_value(with("organizer", nullptr));
  ASSERT_TRUE(nulls.ok());
}

TEST(CalendarEvent, ArrayFormNeedsTheFirst14Values) {
  json object = required_event();
  // These are 14 of the 17 values; the last three places may be left out.
  json values = json::array({"e1", "c", "s", "d", "l", "20240101", "20240102", true, nullptr,
                             json::array(), nullptr, "", json::array(), "BEGIN:VCALENDAR"});
  auto read = calendar_event_from_value(values);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->ical_raw, "BEGIN:VCALENDAR");
  // Index 13 holds ical_raw, which has no default. Without it 13 values remain and the read fails,
  // though the message names the full length of 17.
  values.erase(13);
  read = calendar_event_from_value(values);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "invalid length 13, expected struct CalendarEvent with 17 elements");
}

}  // namespace
}  // namespace zelvo::records
