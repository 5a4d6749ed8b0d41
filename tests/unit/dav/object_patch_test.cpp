// Updates as patches of the stored object: only the properties whose field changed are written
// anew; everything else stays byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dav/text/ical_event_reader.h"
#include "dav/text/object_patch.h"
#include "dav/text/vcard_reader.h"

namespace zelvo::dav {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

const std::string kEvent =
    joined({"BEGIN:VCALENDAR",
            "VERSION:2.0",
            "PRODID:-//Other//EN",
            "BEGIN:VTIMEZONE",
            "TZID:Europe/Berlin",
            "END:VTIMEZONE",
            "BEGIN:VEVENT",
            "UID:e",
            "DTSTAMP:20241201T120000Z",
            "DTSTART;TZID=Europe/Berlin:20250101T100000",
            "DURATION:PT1H",
            "RRULE:FREQ=WEEKLY;COUNT=10",
            "EXDATE;TZID=Europe/Berlin:20250122T100000",
            "SUMMARY:Weekly",
            "DESCRIPTION:A long description that the server folded at seventy-five octets, so it",
            "  goes on here",
            "CATEGORIES:work,team",
            "X-OTHER;X-P=1:kept",
            "BEGIN:VALARM",
            "ACTION:DISPLAY",
            "DESCRIPTION:Reminder",
            "TRIGGER:-PT15M",
            "END:VALARM",
            "END:VEVENT",
            "BEGIN:VEVENT",
            "UID:e",
            "RECURRENCE-ID;TZID=Europe/Berlin:20250129T100000",
            "DTSTART;TZID=Europe/Berlin:20250130T140000",
            "SUMMARY:Moved",
            "END:VEVENT",
            "END:VCALENDAR"});

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(PatchEvent, OnlyTheChangedFieldsAreWritten) {
  const records::CalendarEvent base = *parse_vevent(kEvent, "cal");
  struct Row {
    const char* what;
    void (*change)(records::CalendarEvent&);
    std::string recurrence_id;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"nothing", [](records::CalendarEvent&) {}, "", kEvent},
      {"summary", [](records::CalendarEvent& e) { e.summary = "Weekly, renamed"; }, "",
       replaced(kEvent, "SUMMARY:Weekly\r\n", "SUMMARY:Weekly\\, renamed\r\n")},
      {"location added before the end", [](records::CalendarEvent& e) { e.location = "Room 2"; },
       "",
       replaced(kEvent, "END:VALARM\r\nEND:VEVENT", "END:VALARM\r\nLOCATION:Room 2\r\nEND:VEVENT")},
      {"description removed", [](records::CalendarEvent& e) { e.description.clear(); }, "",
       replaced(kEvent,
                "DESCRIPTION:A long description that the server folded at seventy-five octets, "
                "so it\r\n  goes on here\r\n",
                "")},
      {"start keeps its zone", [](records::CalendarEvent& e) { e.start = "20250101T120000"; }, "",
       replaced(kEvent, "DTSTART;TZID=Europe/Berlin:20250101T100000",
                "DTSTART;TZID=Europe/Berlin:20250101T120000")},
      {"end replaces the duration", [](records::CalendarEvent& e) { e.end = "20250101T113000"; },
       "",
       replaced(replaced(kEvent, "DURATION:PT1H\r\n", ""), "END:VALARM\r\nEND:VEVENT",
                "END:VALARM\r\nDTEND;TZID=Europe/Berlin:20250101T113000\r\nEND:VEVENT")},
      {"the override only", [](records::CalendarEvent& e) { e.summary = "Moved again"; },
       "20250129T100000", replaced(kEvent, "SUMMARY:Moved\r\n", "SUMMARY:Moved again\r\n")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    records::CalendarEvent incoming = base;
    row.change(incoming);
    EXPECT_EQ(patch_event(kEvent, row.recurrence_id, base, incoming), row.expected);
  }
}

TEST(PatchVCard, GroupedAndUnknownPropertiesStay) {
  const std::string card =
      joined({"BEGIN:VCARD", "VERSION:3.0", "UID:c", "FN:Ann Keep", "N:Keep;Ann;;;",
              "GEO:37.386013;-122.082932", "ROLE:Lead", "TZ:-05:00", "X-OTHER:yes",
              "item1.EMAIL;type=INTERNET:ann@example.com", "item1.X-ABLabel:Private",
              "item2.TEL:+1 555 0100", "PHOTO;ENCODING=b;TYPE=JPEG:AAAA", "END:VCARD"});
  const records::Contact base = *parse_vcard(card, "book");
  EXPECT_EQ(patch_vcard(card, base, base), card);

  records::Contact titled = base;
  titled.title = "Chief";
  EXPECT_EQ(patch_vcard(card, base, titled),
            replaced(card, "END:VCARD", "TITLE:Chief\r\nEND:VCARD"));

  records::Contact mailed = base;
  mailed.emails = {{"home", "ann@home.example"}};
  EXPECT_EQ(patch_vcard(card, base, mailed),
            replaced(card, "item1.EMAIL;type=INTERNET:ann@example.com",
                     "EMAIL;TYPE=HOME:ann@home.example"));
}

}  // namespace
}  // namespace zelvo::dav
