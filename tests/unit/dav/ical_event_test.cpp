/*
 * Checks the text written for calendar events and the events read back from such text. The writer
 * turns an event into CRLF lines, escaping text values and folding long lines; the reader unfolds
 * them, takes one event's properties and keeps the source text in ical_raw. Tests of the written
 * text use crlf_lines to see the physical lines and unfold_lines to see the logical ones. The
 * later tests join both directions: one event must survive a round trip, and a zoned event must
 * keep its zone through the JSON value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "crlf_lines.h"
#include "dav/text/content_line.h"
#include "dav/text/ical_event_reader.h"
#include "dav/text/ical_event_writer.h"

namespace zelvo::dav {
namespace {

using records::Address;
using records::CalendarEvent;
using records::EventAttachment;
using test::crlf_lines;

// Shows the lines that are written for any event. An empty optional field adds no line at all, so
// the count of nine also guards against stray empty properties.
TEST(BuildVeventIcs, MinimalEventHasNineLines) {
  CalendarEvent event;
  event.uid = "only-uid";
  const auto lines = crlf_lines(dav::build_vevent_ics(event));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "BEGIN:VCALENDAR");
  EXPECT_EQ(lines[1], "PRODID:-//zelvo//zelvo-all//EN");
  EXPECT_EQ(lines[2], "VERSION:2.0");
  EXPECT_EQ(lines[3], "CALSCALE:GREGORIAN");
  EXPECT_EQ(lines[4], "BEGIN:VEVENT");
  EXPECT_EQ(lines[5], "UID:only-uid");
  // The stamp differs from run to run, so only its UTC form is checked.
  EXPECT_TRUE(std::regex_match(lines[6], std::regex("DTSTAMP:\\d{8}T\\d{6}Z"))) << lines[6];
  EXPECT_EQ(lines[7], "END:VEVENT");
  EXPECT_EQ(lines[8], "END:VCALENDAR");

  // The UID line is written even when the uid is empty, unlike the optional fields.
  event.uid.clear();
  EXPECT_EQ(crlf_lines(build_vevent_ics(event))[5], "UID:");
}

TEST(BuildVeventIcs, WritesEveryFieldInOrder) {
  CalendarEvent event;
  event.uid = "u1";
  event.summary = "Plan, review; ship\nnow";
  event.description = "d";
  event.location = "Room 1";
  event.start = "20250105T000000";
  event.end = "20250106T000000";
  event.all_day = true;
  event.recurrence = "FREQ=WEEKLY";
  event.status = "CONFIRMED";
  event.organizer = Address{"Sales, North", "desk@example.com"};
  event.attendees = {Address{"", "a@example.com"}, Address{"Bo", "b@example.com"}};
  const auto lines = dav::unfold_lines(dav::build_vevent_ics(event));
  // The stamp is taken from the result itself, so that line always matches. In the other lines, an
  // all-day event loses its time part (20250105T000000 becomes 20250105), a name with a comma is
  // quoted, and an empty name leaves out the CN parameter.
  const std::vector<std::string> expected = {
      "BEGIN:VCALENDAR",
      "PRODID:-//zelvo//zelvo-all//EN",
      "VERSION:2.0",
      "CALSCALE:GREGORIAN",
      "BEGIN:VEVENT",
      "UID:u1",
      lines[6],
      "SUMMARY:Plan\\, review\\; ship\\nnow",
      "DESCRIPTION:d",
      "LOCATION:Room 1",
      "DTSTART;VALUE=DATE:20250105",
      "DTEND;VALUE=DATE:20250106",
      "RRULE:FREQ=WEEKLY",
      "STATUS:CONFIRMED",
      "ORGANIZER;CN=\"Sales, North\":mailto:desk@example.com",
      "ATTENDEE:mailto:a@example.com",
      "ATTENDEE;CN=Bo:mailto:b@example.com",
      "END:VEVENT",
      "END:VCALENDAR"};
  EXPECT_EQ(lines, expected);

  // The same event with a time of day keeps its start as it stands, without a VALUE parameter. The
  // emptied recurrence must remove its line, and an address without an @ still gets the mailto
  // prefix.
  event.all_day = false;
  event.start = "20250105T093000Z";
  event.recurrence = "";
  event.organizer = Address{"", "desk"};
  const auto timed = unfold_lines(build_vevent_ics(event));
  EXPECT_NE(std::find(timed.begin(), timed.end(), "DTSTART:20250105T093000Z"), timed.end());
  EXPECT_NE(std::find(timed.begin(), timed.end(), "ORGANIZER:mailto:desk"), timed.end());
  for (const auto& line : timed) EXPECT_FALSE(line.starts_with("RRULE")) << line;
}

TEST(BuildVeventIcs, AttachmentsByUrlAndInline) {
  CalendarEvent event;
  event.uid = "u";
  // The first entry has both a URL and data, and the URL wins. The second has line breaks and a
  // space inside its base64 text, which must be gone from the output. The third has neither, so it
  // adds no line, and END:VEVENT follows directly at index 9.
  event.attachments = {
      EventAttachment{"report.pdf", "application/pdf", "https://files/report.pdf", "QUJD", 3},
      EventAttachment{"a, b.png", "image/png", "", std::string(4000, 'A') + "\r\n QUJD", 0},
      EventAttachment{"none.bin", "", "", "", 0},
  };
  const std::string text = dav::build_vevent_ics(event);
  // Here the lines are still folded, so the limit of 75 bytes applies to each physical line,
  // including the pieces of the 4000-character attachment.
  for (const auto& line : crlf_lines(text)) EXPECT_LE(line.size(), 75u);
  const auto lines = dav::unfold_lines(text);
  EXPECT_EQ(lines[7],
            "ATTACH;FMTTYPE=application/pdf;FILENAME=report.pdf:https://files/report.pdf");
  EXPECT_EQ(lines[8],
            "ATTACH;FMTTYPE=image/png;ENCODING=BASE64;VALUE=BINARY;FILENAME=\"a, b.png\":" +
                std::string(4000, 'A') + "QUJD");
  EXPECT_EQ(lines[9], "END:VEVENT");
}

TEST(BuildVeventIcs, LineBreaksInRawValuesCannotAddLines) {
  CalendarEvent event;
  event.uid = "u\r\nATTACH:https://evil/";
  event.start = "20250105T093000Z\r\nRRULE:FREQ=DAILY";
  // Both values carry a CR LF followed by a complete property. If the break were written as it is,
  // the rest would begin a line of its own and be read as a real ATTACH or RRULE.
  for (const auto& line : dav::unfold_lines(dav::build_vevent_ics(event))) {
    EXPECT_FALSE(line.starts_with("ATTACH")) << line;
    EXPECT_FALSE(line.starts_with("RRULE")) << line;
  }
}

TEST(ParseVevent, ReadsTheFirstEventOnly) {
  // Several lines would mislead a reader that ignores the component structure: the time zone has a
  // DTSTART before the event's own, the alarm has a later DESCRIPTION, and the second VEVENT
  // repeats the UID with another start and summary.
  const std::string text =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
      "END:STANDARD\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VEVENT\r\nUID:series\r\nDTSTART;TZID=Europe/Berlin:20250105T093000\r\n"
      "DTEND;TZID=Europe/Berlin:20250105T103000\r\nSUMMARY:Stand\\, up\r\n"
      "DESCRIPTION:first\\nsecond\r\nLOCATION:Room\\;1\r\nRRULE:FREQ=DAILY\r\n"
      "STATUS:CONFIRMED\r\nORGANIZER;CN=Front Desk:MAILTO:desk\r\n"
      "ATTENDEE;PARTSTAT=ACCEPTED:mailto:a@example.com\r\n"
      "BEGIN:VALARM\r\nTRIGGER:-PT5M\r\nDESCRIPTION:alarm\r\nEND:VALARM\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:series\r\nRECURRENCE-ID:20250106T093000\r\n"
      "DTSTART:20250106T120000\r\nSUMMARY:moved\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  auto event = dav::parse_vevent(text, "https://h/cal/");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->uid, "series");
  EXPECT_EQ(event->calendar_id, "https://h/cal/");
  // The start keeps its local digits: it is not converted to UTC, and no Z is added.
  EXPECT_EQ(event->start, "20250105T093000");
  EXPECT_EQ(event->end, "20250105T103000");
  EXPECT_FALSE(event->all_day);
  EXPECT_EQ(event->summary, "Stand, up");
  EXPECT_EQ(event->description, "first\nsecond");
  EXPECT_EQ(event->location, "Room;1");
  EXPECT_EQ(event->recurrence, "FREQ=DAILY");
  EXPECT_EQ(event->status, "CONFIRMED");
  // The upper-case MAILTO prefix is removed as well, and what follows need not contain an @.
  EXPECT_EQ(event->organizer, (records::Address{"Front Desk", "desk"}));
  ASSERT_EQ(event->attendees.size(), 1u);
  EXPECT_EQ(event->attendees[0], (records::Address{"", "a@example.com"}));
  // The raw text is the whole input, including the zone and the second event that were skipped for
  // the fields.
  EXPECT_EQ(event->ical_raw, text);
}

TEST(ParseVevent, AllDayAlarmsAndRequiredFields) {
  auto all_day =
      dav::parse_vevent("BEGIN:VEVENT\nUID:a\nDTSTART;VALUE=DATE:20250105\nEND:VEVENT", "c");
  ASSERT_TRUE(all_day);
  EXPECT_TRUE(all_day->all_day);
  EXPECT_EQ(all_day->start, "20250105");

  // The value type is compared with exact case, so "date" does not make the event all-day.
  auto lower = parse_vevent("BEGIN:VEVENT\nUID:a\nDTSTART;VALUE=date:20250105\nEND:VEVENT", "c");
  ASSERT_TRUE(lower);
  EXPECT_FALSE(lower->all_day);

  // END:VEVENT closes the event although the alarm was never ended. The alarm's description stays
  // out of the event, and the summary after the end is ignored.
  auto unclosed_alarm = parse_vevent(
      "BEGIN:VEVENT\nUID:a\nDTSTART:1\nBEGIN:VALARM\nDESCRIPTION:x\nEND:VEVENT\nSUMMARY:late", "c");
  ASSERT_TRUE(unclosed_alarm);
  EXPECT_EQ(unclosed_alarm->description, "");
  EXPECT_EQ(unclosed_alarm->summary, "");

  // An event needs both a UID and a DTSTART; without either one there is no result.
  EXPECT_FALSE(parse_vevent("BEGIN:VEVENT\nDTSTART:1\nEND:VEVENT", "c"));
  EXPECT_FALSE(parse_vevent("BEGIN:VEVENT\nUID:a\nEND:VEVENT", "c"));
  // A VTODO with these two fields is read in the same way as a VEVENT.
  EXPECT_TRUE(parse_vevent("BEGIN:VTODO\nUID:t\nDTSTART:1\nEND:VTODO", "c"));
}

TEST(ParseVevent, Attachments) {
  const std::string text =
      "BEGIN:VEVENT\nUID:a\nDTSTART:1\n"
      "ATTACH;FMTTYPE=application/pdf:https://h/files/report.pdf\n"
      "ATTACH;ENCODING=BASE64;VALUE=BINARY;X-APPLE-FILENAME=pic.png:QUJD\n REVG\n"
      "ATTACH;ENCODING=b:QUJDREVG\n"
      "ATTACH:https://h/dir/\n"
      "END:VEVENT";
  auto event = dav::parse_vevent(text, "c");
  ASSERT_TRUE(event);
  ASSERT_EQ(event->attachments.size(), 4u);
  // Without a name parameter, the name comes from the last segment of the URL path.
  EXPECT_EQ(event->attachments[0], (EventAttachment{"report.pdf", "application/pdf",
                                                    "https://h/files/report.pdf", "", 0}));
  // The data runs over a folded line, and joining it drops the break and the one space. Eight
  // base64 characters decode to 6 bytes.
  EXPECT_EQ(event->attachments[1], (EventAttachment{"pic.png", "", "", "QUJDREVG", 6}));
  // Inline data without a name gets one from its position among the attachments, counted from one.
  // ENCODING=b alone is enough to mark it as inline.
  EXPECT_EQ(event->attachments[2], (EventAttachment{"attachment-3.bin", "", "", "QUJDREVG", 6}));
  // A URL that ends in a slash has no last segment, so the name stays empty.
  EXPECT_EQ(event->attachments[3], (EventAttachment{"", "", "https://h/dir/", "", 0}));

  // The size is what the data decodes to: padding counts for nothing.
  for (const auto& [data, size] : std::vector<std::pair<std::string, uint64_t>>{
           {"SGVsbG8gd29ybGQ=", 11}, {"SGk=", 2}, {"QQ==", 1}, {"QUJD", 3}, {"QUJDRA", 4}}) {
    auto padded = parse_vevent(
        "BEGIN:VEVENT\nUID:a\nDTSTART:1\nATTACH;VALUE=BINARY:" + data + "\nEND:VEVENT", "c");
    ASSERT_TRUE(padded);
    // Each character other than padding carries 6 bits, rounded down to whole bytes: "SGk=" has 3,
    // so 18 bits and 2 bytes, and the unpadded "QUJDRA" has 6, so 36 bits and 4 bytes.
    EXPECT_EQ(padded->attachments.at(0).size, size) << data;
  }
}

TEST(EventRoundTrip, WrittenEventReadsBackEqual) {
  CalendarEvent event;
  event.uid = "round-trip";
  event.calendar_id = "c";
  // Long enough to be folded more than once, with multi-byte characters and each kind of escaped
  // character in between. A wrong cut or a lost backslash would show in the final comparison.
  event.summary =
      std::string(120, 's') + ", with; escapes\\ and ünïcödé 日本語 " + std::string(80, 'x');
  event.description = "line one\nline two, with comma";
  event.location = "Café; Zürich";
  event.start = "20250105T093000Z";
  event.end = "20250105T103000Z";
  event.status = "TENTATIVE";
  event.recurrence = "FREQ=MONTHLY;COUNT=3";
  event.organizer = Address{"Org: Name", "org@example.com"};
  event.attendees = {Address{"A, B", "ab@example.com"}};
  // The size must be what the reader works out from the data, or the events would differ:
  // "SGVsbG8=" decodes to 5 bytes.
  event.attachments = {EventAttachment{"f.txt", "text/plain", "", "SGVsbG8=", 5}};
  auto read = dav::parse_vevent(dav::build_vevent_ics(event), "c");
  ASSERT_TRUE(read);
  // The reader fills ical_raw with the source text, which the original event does not have, so it
  // is cleared before comparing.
  read->ical_raw.clear();
  EXPECT_EQ(*read, event);
}

TEST(EventZones, AZonedEventReachesThePageWithItsZoneAndIsWrittenInIt) {
  const std::string berlin =
      "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VEVENT\r\nUID:z\r\n";
  struct Row {
    const char* what;
    std::string lines;  // the event's time lines
    nlohmann::json tzid;
  };
  // Only a start with a TZID parameter yields a zone name, and quotes around it are removed. The
  // quoted row names a zone that the calendar text does not define, so the name comes from the
  // parameter. UTC, floating and all-day times give a null.
  const std::vector<Row> rows = {
      {"zoned",
       "DTSTART;TZID=Europe/Berlin:20250105T093000\r\nDTEND;TZID=Europe/Berlin:20250105T103000",
       "Europe/Berlin"},
      {"quoted zone", "DTSTART;TZID=\"America/New_York\":20250105T093000", "America/New_York"},
      {"UTC", "DTSTART:20250105T093000Z", nullptr},
      {"floating", "DTSTART:20250105T093000", nullptr},
      {"all day", "DTSTART;VALUE=DATE:20250105", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto event = parse_vevent(berlin + row.lines + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", "c");
    ASSERT_TRUE(event);
    const nlohmann::json value = records::calendar_event_to_value(*event);
    // A missing key is replaced by a text that no row expects, so it cannot pass for the null of
    // an event without a zone.
    EXPECT_EQ(value.contains("tzid") ? value["tzid"] : nlohmann::json("(no key)"), row.tzid);
  }

  // What the page sends back with its zone is written in that zone, with the zone's definition.
  nlohmann::json sent = records::calendar_event_to_value(
      *parse_vevent(berlin + rows[0].lines + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", "c"));
  sent["tzid"] = "Europe/Berlin";
  auto event = records::calendar_event_from_value(sent);
  ASSERT_TRUE(event) << event.error();
  const std::vector<std::string> lines = crlf_lines(build_vevent_ics(*event));
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("DTSTART;TZID=Europe/Berlin:20250105T093000"));
  EXPECT_TRUE(has("DTEND;TZID=Europe/Berlin:20250105T103000"));
  EXPECT_TRUE(has("BEGIN:VTIMEZONE"));
  EXPECT_TRUE(has("TZID:Europe/Berlin"));
  // The zone's definition is expected ahead of the event that refers to it by TZID.
  const auto zone_at = std::find(lines.begin(), lines.end(), "BEGIN:VTIMEZONE");
  EXPECT_LT(zone_at, std::find(lines.begin(), lines.end(), "BEGIN:VEVENT"));
}

}  // namespace
}  // namespace zelvo::dav
