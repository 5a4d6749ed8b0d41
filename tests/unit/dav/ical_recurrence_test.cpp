// Occurrences of events within a range: series expanded with libical, exclusions and overrides
// applied, times in the event's own zone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dav/text/ical_recurrence.h"

namespace zelvo::dav {
namespace {

// Every line gets a CR LF, the last one included.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// A weekly series on Wednesdays at 10:00 Berlin time, whose ten dates run from 1 January to 5
// March 2025. The EXDATE removes 22 January, and the second VEVENT moves 29 January to the 30th at
// 14:00. The zone's own rules put this whole period at one hour ahead of UTC.
const std::string kSeries = joined({"BEGIN:VCALENDAR",
                                    "VERSION:2.0",
                                    "PRODID:-//t//EN",
                                    "BEGIN:VTIMEZONE",
                                    "TZID:Europe/Berlin",
                                    "BEGIN:STANDARD",
                                    "DTSTART:19701025T030000",
                                    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
                                    "TZOFFSETFROM:+0200",
                                    "TZOFFSETTO:+0100",
                                    "END:STANDARD",
                                    "BEGIN:DAYLIGHT",
                                    "DTSTART:19700329T020000",
                                    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
                                    "TZOFFSETFROM:+0100",
                                    "TZOFFSETTO:+0200",
                                    "END:DAYLIGHT",
                                    "END:VTIMEZONE",
                                    "BEGIN:VEVENT",
                                    "UID:s",
                                    "DTSTART;TZID=Europe/Berlin:20250101T100000",
                                    "DTEND;TZID=Europe/Berlin:20250101T110000",
                                    "RRULE:FREQ=WEEKLY;COUNT=10",
                                    "EXDATE;TZID=Europe/Berlin:20250122T100000",
                                    "SUMMARY:Sync",
                                    "END:VEVENT",
                                    "BEGIN:VEVENT",
                                    "UID:s",
                                    "RECURRENCE-ID;TZID=Europe/Berlin:20250129T100000",
                                    "DTSTART;TZID=Europe/Berlin:20250130T140000",
                                    "DTEND;TZID=Europe/Berlin:20250130T150000",
                                    "SUMMARY:Sync moved",
                                    "END:VEVENT",
                                    "END:VCALENDAR"});

TEST(EventOccurrences, EachDayOfTheSeries) {
  struct Row {
    const char* from;
    const char* to;
    std::vector<std::string> starts;
  };
  // The range bounds are in UTC, while the expected starts are in Berlin time. The range from
  // 09:30Z to 09:45Z is 10:30 to 10:45 in Berlin, so an occurrence that began earlier is still
  // found because it overlaps. The moved date appears on its new day and not on its old one. The
  // range from 12 March is empty because the excluded date still counts towards COUNT=10 and no
  // extra week is added at the end.
  for (const Row& row : std::vector<Row>{
           {"20250101T000000Z", "20250102T000000Z", {"20250101T100000"}},
           {"20250115T000000Z", "20250116T000000Z", {"20250115T100000"}},
           {"20250122T000000Z", "20250123T000000Z", {}},
           {"20250129T000000Z", "20250130T000000Z", {}},
           {"20250130T000000Z", "20250131T000000Z", {"20250130T140000"}},
           {"20250305T000000Z", "20250306T000000Z", {"20250305T100000"}},
           {"20250312T000000Z", "20250401T000000Z", {}},
           {"20250101T093000Z", "20250101T094500Z", {"20250101T100000"}},  // inside the hour
           {"20250101T000000Z",
            "20250201T000000Z",
            {"20250101T100000", "20250108T100000", "20250115T100000", "20250130T140000"}},
       }) {
    SCOPED_TRACE(row.from);
    std::vector<std::string> starts;
    for (const Occurrence& o : event_occurrences(kSeries, "cal", row.from, row.to)) {
      starts.push_back(o.event.start);
      EXPECT_EQ(o.event.uid, "s");
      // The moved occurrence reports the series' rule too, although its own VEVENT has no RRULE.
      EXPECT_EQ(o.event.recurrence, "FREQ=WEEKLY;COUNT=10");
      EXPECT_EQ(o.event.ical_raw, kSeries);
      // An empty recurrence_id marks an occurrence made by the rule; the override has one and
      // brings its own summary.
      EXPECT_EQ(o.event.summary, o.recurrence_id.empty() ? "Sync" : "Sync moved");
    }
    EXPECT_EQ(starts, row.starts);
  }
  const auto moved = event_occurrences(kSeries, "cal", "20250130T000000Z", "20250131T000000Z");
  ASSERT_EQ(moved.size(), 1u);
  // The id keeps the start the rule gave, 29 January at 10:00, while start and end come from the
  // override. That links the moved occurrence to its place in the series.
  EXPECT_EQ(moved[0].recurrence_id, "20250129T100000");
  EXPECT_EQ(moved[0].event.end, "20250130T150000");
}

TEST(EventOccurrences, SingleEventsKeepTheirTimes) {
  const std::string utc =
      joined({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:u", "DTSTART:20250310T090000Z",
              "DTEND:20250310T100000Z", "END:VEVENT", "END:VCALENDAR"});
  auto in = event_occurrences(utc, "cal", "20250310T000000Z", "20250311T000000Z");
  ASSERT_EQ(in.size(), 1u);
  // A UTC time keeps its Z, whereas the zoned times of the series come back without one.
  EXPECT_EQ(in[0].event.start, "20250310T090000Z");
  EXPECT_EQ(in[0].event.end, "20250310T100000Z");
  // The event ends on 10 March, so the range that starts at midnight the next day does not touch
  // it.
  EXPECT_TRUE(event_occurrences(utc, "cal", "20250311T000000Z", "20250312T000000Z").empty());

  // No end is given, and the start is a plain date. Each of the three expanded days must stay a
  // date of eight digits and remain marked as all-day.
  const std::string day =
      joined({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:d", "DTSTART;VALUE=DATE:20250315",
              "RRULE:FREQ=DAILY;COUNT=3", "END:VEVENT", "END:VCALENDAR"});
  std::vector<std::string> days;
  for (const auto& o : event_occurrences(day, "cal", "20250301T000000Z", "20250401T000000Z")) {
    days.push_back(o.event.start);
    EXPECT_TRUE(o.event.all_day);
  }
  EXPECT_EQ(days, (std::vector<std::string>{"20250315", "20250316", "20250317"}));
}

}  // namespace
}  // namespace zelvo::dav
