// Updates as patches of the stored object: only the properties whose field changed are written
// anew; everything else stays byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dav/text/content_line.h"
#include "dav/text/ical_event_reader.h"
#include "dav/text/object_patch.h"
#include "dav/text/vcard_reader.h"

namespace zelvo::dav {
namespace {

// Every line gets its CRLF, the last one too, so a test can search for a whole line together with
// its ending.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// A series and one override of it under the same UID. The series gives its length as DURATION and
// has no SEQUENCE; its DESCRIPTION is folded, where the first blank of the second line marks the
// fold and the second blank is text. The alarm has a DESCRIPTION of its own, which a change to the
// event's must leave alone. The override has neither DTSTAMP nor SEQUENCE.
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

// Only the first match is replaced, so a text that occurs in both components changes in the
// series, which comes first. A text that isn't found fails the test, since the expected value
// would otherwise silently equal the input.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The text without its DTSTAMP and SEQUENCE lines, which every new version changes.
std::string without_version(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    // Adding 2 keeps the CRLF with its line, so the lines that stay are copied byte for byte and
    // the next search starts at a line's beginning.
    const size_t end = text.find("\r\n", at) + 2;
    const std::string line = text.substr(at, end - at);
    if (!line.starts_with("DTSTAMP:") && !line.starts_with("SEQUENCE:")) out += line;
    at = end;
  }
  return out;
}

// The expected texts are made from the stored text by plain replacement, not by the code under
// test, so any byte changed outside the edited property shows up.
TEST(PatchEvent, OnlyTheChangedFieldsAreWritten) {
  const records::CalendarEvent base = *parse_vevent(kEvent, "cal");
  struct Row {
    const char* what;
    void (*change)(records::CalendarEvent&);
    std::string recurrence_id;
    std::string expected;
  };
  // The rows fix where and how a property is written. Text values are escaped, so a comma becomes
  // a backslash and a comma. A new property goes after the nested alarm, right before END:VEVENT.
  // Removing the description takes both of its folded lines. A new end drops DURATION, because an
  // event may not have both, and takes the zone of DTSTART.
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
    // The last row patches the override while both records come from the series. That works
    // because only fields that differ between base and incoming are written: the summary changes,
    // and the override keeps its own DTSTART of 30 January at 14:00.
    EXPECT_EQ(without_version(patch_event(kEvent, row.recurrence_id, base, incoming)),
              without_version(row.expected));
  }
}

// The value of a property of the VEVENT with that RECURRENCE-ID (empty: the series); "" when
// absent.
std::string event_property(const std::string& text, const std::string& recurrence_id,
                           const std::string& name) {
  // A component's properties are gathered first and searched at its END, because RECURRENCE-ID,
  // which tells whether it is the wanted one, may come after the property asked for.
  std::vector<std::pair<std::string, std::string>> properties;
  std::string id;
  bool in_event = false;
  for (const std::string& raw : unfold_lines(text)) {
    const ContentLine line = parse_content_line(raw);
    if (line.name == "BEGIN" && line.value == "VEVENT") {
      in_event = true;
      // Both are emptied at each BEGIN; otherwise the override would be searched with the series'
      // properties in front of its own.
      properties.clear();
      id.clear();
    } else if (line.name == "END" && line.value == "VEVENT") {
      in_event = false;
      if (id != recurrence_id) continue;
      for (const auto& [key, value] : properties) {
        // The first property of that name wins. Lines of a nested alarm are gathered too, but in
        // the series they come after the event's own DESCRIPTION.
        if (key == name) return value;
      }
      return "";
    } else if (in_event) {
      if (line.name == "RECURRENCE-ID") id = std::string(line.value);
      properties.emplace_back(line.name, std::string(line.value));
    }
  }
  return "";
}

// A change of start, end, all-day state, rule or attendees adds one to SEQUENCE, while a new
// summary leaves it as it is. A missing SEQUENCE counts as 0: a new start writes 1, and a new
// summary adds none.
TEST(PatchEvent, EachVersionIsStampedAndSignificantChangesRaiseTheSequence) {
  const records::CalendarEvent base = *parse_vevent(kEvent, "cal");
  // Only the series gets SEQUENCE:4. The override stays without one, so moving it gives 1 and not
  // 5: each component counts for itself.
  const std::string sequenced = replaced(kEvent, "DTSTAMP:20241201T120000Z\r\n",
                                         "DTSTAMP:20241201T120000Z\r\nSEQUENCE:4\r\n");
  struct Row {
    const char* what;
    void (*change)(records::CalendarEvent&);
    const std::string* stored;
    std::string recurrence_id;
    std::string sequence;  // the component's SEQUENCE after the change; "" for none
  };
  const std::vector<Row> rows = {
      {"summary only", [](records::CalendarEvent& e) { e.summary = "Renamed"; }, &sequenced, "",
       "4"},
      {"summary without a sequence", [](records::CalendarEvent& e) { e.summary = "Renamed"; },
       &kEvent, "", ""},
      {"start", [](records::CalendarEvent& e) { e.start = "20250101T110000"; }, &sequenced, "",
       "5"},
      {"start without a sequence", [](records::CalendarEvent& e) { e.start = "20250101T110000"; },
       &kEvent, "", "1"},
      {"end", [](records::CalendarEvent& e) { e.end = "20250101T120000"; }, &sequenced, "", "5"},
      {"all day", [](records::CalendarEvent& e) { e.all_day = true; }, &sequenced, "", "5"},
      {"rule", [](records::CalendarEvent& e) { e.recurrence = "FREQ=DAILY"; }, &sequenced, "", "5"},
      {"attendee",
       [](records::CalendarEvent& e) {
         e.attendees.push_back({"Bo", "bo@x.org"});
       },
       &sequenced, "", "5"},
      {"the override's time", [](records::CalendarEvent& e) { e.start = "20250130T150000"; },
       &sequenced, "20250129T100000", "1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    records::CalendarEvent from = base;
    // The base record was read from the series. For the override, start and summary are set to
    // what its component holds, so that the row's change is the only difference between the two
    // records.
    if (!row.recurrence_id.empty()) {
      from.start = "20250130T140000";
      from.summary = "Moved";
    }
    records::CalendarEvent incoming = from;
    row.change(incoming);
    const std::string text = patch_event(*row.stored, row.recurrence_id, from, incoming);
    const std::string stamp = event_property(text, row.recurrence_id, "DTSTAMP");
    // A UTC stamp has 16 characters: eight for the date, T, six for the time and Z. The override
    // starts without a DTSTAMP, so there the patch has to add one.
    EXPECT_EQ(stamp.size(), 16u) << stamp;
    EXPECT_NE(stamp, "20241201T120000Z");
    // Stamps of this fixed form sort as text in the order of time, so a string comparison is
    // enough. It needs a clock set later than the start of 2025.
    EXPECT_GT(stamp, "20250101T000000Z");
    EXPECT_EQ(event_property(text, row.recurrence_id, "SEQUENCE"), row.sequence);
  }
}

TEST(PatchVCard, GroupedAndUnknownPropertiesStay) {
  const std::string card =
      joined({"BEGIN:VCARD", "VERSION:3.0", "UID:c", "FN:Ann Keep", "N:Keep;Ann;;;",
              "GEO:37.386013;-122.082932", "ROLE:Lead", "TZ:-05:00", "X-OTHER:yes",
              "item1.EMAIL;type=INTERNET:ann@example.com", "item1.X-ABLabel:Private",
              "item2.TEL:+1 555 0100", "PHOTO;ENCODING=b;TYPE=JPEG:AAAA", "END:VCARD"});
  const records::Contact base = *parse_vcard(card, "book");
  // Without a change the card comes back exactly as it was; unlike an event, it gets no new stamp.
  EXPECT_EQ(patch_vcard(card, base, base), card);

  records::Contact titled = base;
  titled.title = "Chief";
  // The card has no TITLE yet, so the new line goes last, just before END:VCARD.
  EXPECT_EQ(patch_vcard(card, base, titled),
            replaced(card, "END:VCARD", "TITLE:Chief\r\nEND:VCARD"));

  records::Contact mailed = base;
  // The single address changes both its value and its label. It is still written over the stored
  // line, which keeps its group and parameters, and the label goes to the group's X-ABLabel and
  // not into a TYPE parameter.
  mailed.emails = {{"home", "ann@home.example"}};
  EXPECT_EQ(patch_vcard(card, base, mailed),
            replaced(replaced(card, "item1.EMAIL;type=INTERNET:ann@example.com",
                              "item1.EMAIL;type=INTERNET:ann@home.example"),
                     "item1.X-ABLabel:Private", "item1.X-ABLabel:home"));
}

// The card mixes two grouped values with a plain one, so the rows can show that a label is written
// to the place it was read from: X-ABLabel for a group, TYPE for a plain line.
TEST(PatchVCard, AGroupedValueKeepsItsGroupAndLabel) {
  const std::string card =
      joined({"BEGIN:VCARD", "VERSION:3.0", "UID:g", "FN:Gus Group",
              "item1.EMAIL;type=INTERNET;type=pref:gus@work.example",
              "item1.X-ABLabel:_$!<Work>!$_", "item2.TEL:+1 555 0100", "item2.X-ABLabel:Boat phone",
              "EMAIL;TYPE=HOME:gus@home.example", "END:VCARD"});
  const records::Contact base = *parse_vcard(card, "book");
  // A grouped value's label is its group's: Apple's standard labels by name, others as written.
  EXPECT_EQ(base.emails, (std::vector<records::TypedValue>{{"work", "gus@work.example"},
                                                           {"home", "gus@home.example"}}));
  EXPECT_EQ(base.phones, (std::vector<records::TypedValue>{{"Boat phone", "+1 555 0100"}}));

  struct Row {
    const char* what;
    void (*change)(records::Contact&);
    std::vector<std::string> present;  // whole lines the stored card must hold
    std::vector<std::string> absent;
  };
  // The first row's absent line is what an edit done as a removal and an addition would leave
  // behind. Removing a grouped value must take its X-ABLabel along, or a label without a value
  // would stay in the card. An added value gets no group, so its label "other" becomes TYPE=OTHER.
  const std::vector<Row> rows = {
      {"value edited in place",
       [](records::Contact& c) { c.emails[0].value = "gus@new.example"; },
       {"item1.EMAIL;type=INTERNET;type=pref:gus@new.example", "item1.X-ABLabel:_$!<Work>!$_",
        "EMAIL;TYPE=HOME:gus@home.example"},
       {"EMAIL;TYPE=WORK:gus@new.example"}},
      {"label edited",
       [](records::Contact& c) { c.phones[0].label = "Car phone"; },
       {"item2.TEL:+1 555 0100", "item2.X-ABLabel:Car phone"},
       {"item2.X-ABLabel:Boat phone"}},
      {"grouped value removed",
       [](records::Contact& c) { c.emails.erase(c.emails.begin()); },
       {"EMAIL;TYPE=HOME:gus@home.example", "item2.X-ABLabel:Boat phone"},
       {"item1.X-ABLabel:_$!<Work>!$_"}},
      {"value added",
       [](records::Contact& c) {
         c.emails.push_back({"other", "gus@other.example"});
       },
       {"item1.EMAIL;type=INTERNET;type=pref:gus@work.example", "item1.X-ABLabel:_$!<Work>!$_",
        "EMAIL;TYPE=HOME:gus@home.example", "EMAIL;TYPE=OTHER:gus@other.example"},
       {}},
      {"other group untouched",
       [](records::Contact& c) { c.phones[0].value = "+1 555 0199"; },
       {"item1.EMAIL;type=INTERNET;type=pref:gus@work.example", "item2.TEL:+1 555 0199",
        "item2.X-ABLabel:Boat phone"},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    records::Contact incoming = base;
    row.change(incoming);
    const std::string text = patch_vcard(card, base, incoming);
    for (const std::string& line : row.present) {
      // The CRLF on both sides makes this a match of the whole line, so a plain EMAIL line isn't
      // found inside a grouped one.
      EXPECT_NE(text.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n" << text;
    }
    for (const std::string& line : row.absent) {
      EXPECT_EQ(text.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n" << text;
    }
    // Read again, the card gives what the page sent.
    const records::Contact read = *parse_vcard(text, "book");
    // The lists are compared in order and with their labels, so a value that changed places or
    // lost its label fails here.
    EXPECT_EQ(read.emails, incoming.emails);
    EXPECT_EQ(read.phones, incoming.phones);
  }
}

}  // namespace
}  // namespace zelvo::dav
