// What an event or contact must hold before it is stored, and resource names for UIDs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dav/input.h"
#include "dav/text/content_line.h"
#include "dav/text/ical_event_writer.h"

namespace zelvo::dav {
namespace {

TEST(ResourceNames, UnsafeUidsGetAHashedName) {
  EXPECT_EQ(resource_name_for_uid("abc-1.2_x@host"), "abc-1.2_x@host");
  for (const char* uid : {"a/b;c,d ü", "../cal2/x", "..", ".hidden", "a%2Fb", "a b", ""}) {
    const std::string name = resource_name_for_uid(uid);
    EXPECT_EQ(name.size(), 64u) << uid;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << uid;
  }
  EXPECT_NE(resource_name_for_uid("a/b"), resource_name_for_uid("a/c"));
  EXPECT_EQ(resource_name_for_uid(std::string(201, 'a')).size(), 64u);
}

TEST(EventTimes, ICalendarAndIsoFormsAreTakenOthersRefused) {
  struct Row {
    const char* in;
    const char* out;  // null: refused
  };
  for (const Row& row : std::vector<Row>{{"20250301", "20250301"},
                                         {"20250301T083000", "20250301T083000"},
                                         {"20250301T083000Z", "20250301T083000Z"},
                                         {"2025-03-01", "20250301"},
                                         {"2025-03-01T08:30:00", "20250301T083000"},
                                         {"2025-03-01T08:30:00.000Z", "20250301T083000Z"},
                                         {"next tuesday", nullptr},
                                         {"2025-03-01T08:30:00+02:00", nullptr},
                                         {"2025030", nullptr},
                                         {"20250301T0830", nullptr}}) {
    auto out = ical_date_time(row.in);
    if (row.out) {
      EXPECT_EQ(out, std::optional<std::string>(row.out)) << row.in;
    } else {
      EXPECT_FALSE(out) << row.in;
    }
  }
  records::CalendarEvent event;
  EXPECT_EQ(normalise_event_times(event).error(), "event start is empty");
  event.start = "soon";
  EXPECT_EQ(normalise_event_times(event).error(), "event start soon is not a date or date-time");
  event.start = "2025-03-01";
  event.end = "later";
  EXPECT_EQ(normalise_event_times(event).error(), "event end later is not a date or date-time");
  event.end = "";
  EXPECT_TRUE(normalise_event_times(event));
  EXPECT_EQ(event.start, "20250301");
}

TEST(EventTimes, ImpossibleDaysAndTimesAreRefused) {
  struct Row {
    const char* in;
    bool taken;
  };
  for (const Row& row : std::vector<Row>{{"20301310T250000", false},
                                         {"20251301", false},
                                         {"20250001", false},
                                         {"20250100", false},
                                         {"20250230", false},
                                         {"20250229", false},
                                         {"20240229", true},
                                         {"21000229", false},
                                         {"20000229", true},
                                         {"20250431", false},
                                         {"20251231T235959Z", true},
                                         {"20250630T235960Z", true},
                                         {"20250301T240000", false},
                                         {"20250301T096000", false},
                                         {"20250301T095961", false},
                                         {"2025-13-01", false},
                                         {"2025-02-30T10:00:00", false},
                                         {"2025-03-01T25:00:00.000Z", false}}) {
    EXPECT_EQ(ical_date_time(row.in).has_value(), row.taken) << row.in;
  }
  records::CalendarEvent event;
  event.start = "20301310T250000";
  EXPECT_EQ(normalise_event_times(event).error(),
            "event start 20301310T250000 is not a date or date-time");
}

TEST(EventTimes, ADateStartIsAllDayEvenWhenThePageSaysOtherwise) {
  struct Row {
    const char* start;
    const char* end;
    bool all_day;
    const char* error;  // null: taken
    bool all_day_after;
  };
  for (const Row& row : std::vector<Row>{
           {"20250301", "", false, nullptr, true},
           {"20250301", "20250302", false, nullptr, true},
           {"2025-03-01", "2025-03-02", false, nullptr, true},
           {"20250301T090000", "20250301T100000", false, nullptr, false},
           {"20250301T090000", "20250302T000000", true, nullptr, true},
           {"20250301", "20250301T100000", false,
            "event start 20250301 and end 20250301T100000 are not both dates or both date-times",
            false},
           {"20250301T090000Z", "20250302", false,
            "event start 20250301T090000Z and end 20250302 are not both dates or both date-times",
            false}}) {
    records::CalendarEvent event;
    event.start = row.start;
    event.end = row.end;
    event.all_day = row.all_day;
    auto normalised = normalise_event_times(event);
    if (row.error) {
      ASSERT_FALSE(normalised) << row.start;
      EXPECT_EQ(normalised.error(), row.error);
      continue;
    }
    ASSERT_TRUE(normalised) << row.start << ": " << normalised.error();
    EXPECT_EQ(event.all_day, row.all_day_after) << row.start;
    // What is stored for it: a date goes out as VALUE=DATE, never as a bare DTSTART.
    const std::string text = build_vevent_ics(event);
    const std::string start_line =
        event.all_day ? "DTSTART;VALUE=DATE:" + date_part(event.start) : "DTSTART:" + event.start;
    EXPECT_NE(text.find("\r\n" + start_line + "\r\n"), std::string::npos) << text;
  }
}

TEST(ContactNames, FromNamesOrMailElseRefused) {
  records::Contact contact;
  EXPECT_EQ(normalise_contact_name(contact).error(), "contact has no name and no e-mail address");
  contact.emails = {{"work", " "}, {"home", "ann@example.com"}};
  ASSERT_TRUE(normalise_contact_name(contact));
  EXPECT_EQ(contact.full_name, "ann@example.com");
  contact.full_name.clear();
  contact.last_name = "Keep";
  ASSERT_TRUE(normalise_contact_name(contact));
  EXPECT_EQ(contact.full_name, "Keep");
}

}  // namespace
}  // namespace zelvo::dav
