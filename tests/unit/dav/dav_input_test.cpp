// What an event or contact must hold before it is stored, and resource names for UIDs.
#include <gtest/gtest.h>

#include <string>

#include "dav/input.h"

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
