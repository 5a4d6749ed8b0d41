// One occurrence of a series changed or removed inside the stored object, and the series' own
// exceptions kept in step when it moves; each case read back through the listing's expansion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dav/text/content_patch.h"
#include "dav/text/ical_recurrence.h"
#include "dav/text/occurrence_edit.h"

namespace zelvo::dav {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// Weekly on Tuesdays at 10:00 Berlin time across the change to summer time (30 March 2025), the
// 18 March instance excluded and the 25 March one moved to Wednesday.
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
                                    "UID:w",
                                    "DTSTAMP:20250101T000000Z",
                                    "SEQUENCE:2",
                                    "DTSTART;TZID=Europe/Berlin:20250311T100000",
                                    "DTEND;TZID=Europe/Berlin:20250311T110000",
                                    "RRULE:FREQ=WEEKLY;COUNT=6",
                                    "EXDATE;TZID=Europe/Berlin:20250318T100000",
                                    "SUMMARY:Weekly",
                                    "END:VEVENT",
                                    "BEGIN:VEVENT",
                                    "UID:w",
                                    "RECURRENCE-ID;TZID=Europe/Berlin:20250325T100000",
                                    "DTSTART;TZID=Europe/Berlin:20250326T100000",
                                    "DTEND;TZID=Europe/Berlin:20250326T110000",
                                    "SUMMARY:Weekly moved",
                                    "END:VEVENT",
                                    "END:VCALENDAR"});

// "start recurrence-id summary" of every occurrence from March to May.
std::vector<std::string> listed(const std::string& text) {
  std::vector<std::string> out;
  // The window is given in UTC and reaches well past both ends of the series, so an occurrence
  // that is missing from the list was removed or excluded, not cut off by the range.
  for (const Occurrence& o :
       event_occurrences(text, "cal", "20250301T000000Z", "20250601T000000Z")) {
    // A dash stands for an occurrence without a recurrence id, which keeps it apart from an empty
    // one.
    out.push_back(o.event.start + " " + o.event.recurrence_id.value_or("-") + " " +
                  o.event.summary);
  }
  return out;
}

// COUNT=6 from 11 March gives 11, 18 and 25 March and 1, 8 and 15 April. The excluded 18 March
// still uses up one of the six, so five are listed and the last is 15 April.
TEST(Occurrences, EachCarriesItsRecurrenceIdInTheSeriesZone) {
  // The start stays 10:00 on both sides of the clock change, because the rule counts in local
  // time. The moved instance is listed at its new start but keeps the id of its original place, 25
  // March.
  EXPECT_EQ(listed(kSeries), (std::vector<std::string>{
                                 "20250311T100000 20250311T100000 Weekly",
                                 "20250326T100000 20250325T100000 Weekly moved",
                                 "20250401T100000 20250401T100000 Weekly",
                                 "20250408T100000 20250408T100000 Weekly",
                                 "20250415T100000 20250415T100000 Weekly",
                             }));
  // An id names an instance only when it is written as the series writes its start. 09:00 UTC on
  // 11 March is 10:00 in Berlin, the instant of the first instance, yet it is refused. 22 April
  // would be the seventh.
  const struct {
    const char* id;
    bool instance;
  } rows[] = {{"20250311T100000", true},
              {"20250401T100000", true},
              {"20250318T100000", false},  // excluded
              {"20250401T090000", false},
              {"20250311T090000Z", false},  // that instant, not in the form of the series
              {"20250422T100000", false}};  // after COUNT
  for (const auto& row : rows) {
    EXPECT_EQ(is_series_occurrence(kSeries, row.id), row.instance) << row.id;
  }
}

// A change to one instance takes two steps: first an override equal to that instance is added,
// then its properties are patched. The series component isn't touched by the second step.
TEST(Occurrences, AnOverrideMovesOneInstanceOnly) {
  const std::string text = with_new_override(kSeries, "20250401T100000");
  // The new component is the series' own at that instance, without the recurrence.
  const auto component = component_text(text, "VEVENT", "20250401T100000");
  // Components are picked by their RECURRENCE-ID; the tests name the series itself with an empty
  // id.
  ASSERT_TRUE(component);
  // Start and end are shifted to the instance, RRULE and EXDATE are dropped, and RECURRENCE-ID
  // takes the zone of the series. SEQUENCE and DTSTAMP are copied as they stand.
  EXPECT_EQ(*component, joined({"BEGIN:VEVENT", "UID:w", "DTSTAMP:20250101T000000Z", "SEQUENCE:2",
                                "DTSTART;TZID=Europe/Berlin:20250401T100000",
                                "DTEND;TZID=Europe/Berlin:20250401T110000", "SUMMARY:Weekly",
                                "RECURRENCE-ID;TZID=Europe/Berlin:20250401T100000", "END:VEVENT"}));
  // Each entry pairs a property name with the full line to store, CRLF included. RECURRENCE-ID
  // isn't among them: it must stay at 10:00 while the start goes to 11:00, since it tells which
  // instance is replaced.
  const std::string moved =
      patch_component(text, "VEVENT", "20250401T100000",
                      {{"DTSTART", "DTSTART;TZID=Europe/Berlin:20250401T110000\r\n"},
                       {"DTEND", "DTEND;TZID=Europe/Berlin:20250401T120000\r\n"}});
  EXPECT_EQ(listed(moved), (std::vector<std::string>{
                               "20250311T100000 20250311T100000 Weekly",
                               "20250326T100000 20250325T100000 Weekly moved",
                               "20250401T110000 20250401T100000 Weekly",
                               "20250408T100000 20250408T100000 Weekly",
                               "20250415T100000 20250415T100000 Weekly",
                           }));
}

// Both a plain instance and an overridden one end up as an EXDATE of the series. For the override,
// deleting its component alone wouldn't do: the rule would bring the instance back on 25 March at
// 10:00.
TEST(Occurrences, RemovingOneLeavesTheOthers) {
  const struct {
    const char* what;
    const char* id;
    std::vector<std::string> left;
  } rows[] = {
      {"an instance",
       "20250408T100000",
       {"20250311T100000 20250311T100000 Weekly", "20250326T100000 20250325T100000 Weekly moved",
        "20250401T100000 20250401T100000 Weekly", "20250415T100000 20250415T100000 Weekly"}},
      {"an override",
       "20250325T100000",
       {"20250311T100000 20250311T100000 Weekly", "20250401T100000 20250401T100000 Weekly",
        "20250408T100000 20250408T100000 Weekly", "20250415T100000 20250415T100000 Weekly"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto text = without_occurrence(kSeries, row.id);
    ASSERT_TRUE(text);
    EXPECT_EQ(listed(*text), row.left);
    // The removal is a new version of the series: its SEQUENCE goes from 2 to 3 and its DTSTAMP is
    // renewed.
    EXPECT_EQ(stored_value(*text, "VEVENT", "", "SEQUENCE"), "3");
    EXPECT_NE(stored_value(*text, "VEVENT", "", "DTSTAMP"), "20250101T000000Z");
    // The new exclusion comes after the stored one of 18 March, hence the last line, and it has
    // the same zone and form as the series' start.
    EXPECT_EQ(stored_lines(*text, "VEVENT", "", "EXDATE").back(),
              std::string("EXDATE;TZID=Europe/Berlin:") + row.id);
  }
  // An object holding only an override has nothing left without it.
  const std::string lone =
      joined({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:o", "RECURRENCE-ID:20250401T100000Z",
              "DTSTART:20250401T100000Z", "END:VEVENT", "END:VCALENDAR"});
  // The empty result tells the caller that no event is left to store, as opposed to a text with
  // one occurrence fewer.
  EXPECT_FALSE(without_occurrence(lone, "20250401T100000Z"));
}

TEST(Occurrences, MovingTheSeriesMovesItsExceptions) {
  // The series moves to Wednesdays an hour later: the excluded and the overridden instances are
  // still the second and third.
  std::string text = patch_component(kSeries, "VEVENT", "",
                                     {{"DTSTART", "DTSTART;TZID=Europe/Berlin:20250312T110000\r\n"},
                                      {"DTEND", "DTEND;TZID=Europe/Berlin:20250312T120000\r\n"}});
  // The function takes the old and the new start and shifts the exceptions by the difference, here
  // one day and one hour. The excluded 18 March 10:00 becomes 19 March 11:00. Left where it was,
  // it would match no instance of the moved rule, and 19 March would show up in the list.
  text = with_exceptions_moved(text, "20250311T100000", "20250312T110000");
  EXPECT_EQ(stored_lines(text, "VEVENT", "", "EXDATE"),
            std::vector<std::string>{"EXDATE;TZID=Europe/Berlin:20250319T110000"});
  // Only the override's RECURRENCE-ID moves, from 25 March 10:00 to 26 March 11:00. Its own start
  // stays at 26 March 10:00, as the listing below shows.
  EXPECT_EQ(recurrence_ids(text, "VEVENT"), std::vector<std::string>{"20250326T110000"});
  EXPECT_EQ(listed(text), (std::vector<std::string>{
                              "20250312T110000 20250312T110000 Weekly",
                              "20250326T100000 20250326T110000 Weekly moved",
                              "20250402T110000 20250402T110000 Weekly",
                              "20250409T110000 20250409T110000 Weekly",
                              "20250416T110000 20250416T110000 Weekly",
                          }));
  // An unchanged start moves nothing, and the text comes back byte for byte.
  EXPECT_EQ(with_exceptions_moved(kSeries, "20250311T100000", "20250311T100000"), kSeries);
  // Between a start with a time and a bare date no shift is applied, and the exceptions stay as
  // they are.
  EXPECT_EQ(with_exceptions_moved(kSeries, "20250311T100000", "20250311"), kSeries);
}

}  // namespace
}  // namespace zelvo::dav
