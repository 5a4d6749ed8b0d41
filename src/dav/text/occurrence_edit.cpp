/*
 * Edits single occurrences of a stored series as text: gives one an override, takes one out, or
 * shifts the overrides and exclusions along with the series. libical does the time arithmetic on
 * bare values without their TZID, so lengths and shifts are in wall-clock time. The lines
 * themselves are read and replaced through the component functions, and each edit returns a new
 * text. Occurrences are found by the text of their RECURRENCE-ID, so an id has to be written just
 * as it is stored.
 */
#include "dav/text/occurrence_edit.h"

#include <libical/ical.h>

#include <algorithm>
#include <vector>

#include "dav/text/content_line.h"
#include "dav/text/content_patch.h"
#include "dav/text/object_patch.h"

namespace zelvo::dav {

namespace {

// A DATE is the eight digits of 20250310; a DATE-TIME such as 20250310T090000 is longer.
bool is_date(std::string_view value) {
  return value.size() == 8;
}

// A folded DTSTART, DTEND, RECURRENCE-ID or EXDATE line for the value: VALUE=DATE for a date,
// the zone for a local date-time.
std::string time_line(std::string_view name, std::string_view tzid, std::string_view value) {
  std::string content(name);
  if (is_date(value)) {
    content += ";VALUE=DATE";
  } else if (!tzid.empty() && !value.ends_with("Z")) {
    content += ";TZID=" + ical_param_value(tzid);
  }
  content += ":";
  content += value;
  std::string line;
  push_folded_line(line, content);
  return line;
}

// The TZID stays behind on the line, so a local value comes back without a zone and two of them
// differ by what the clock shows.
icaltimetype time_of(std::string_view value) {
  const std::string text(value);
  return icaltime_from_string(text.c_str());
}

// The value moved by that many seconds of wall-clock time (whole days for a date).
std::string moved(std::string_view value, long seconds) {
  // Carries over day and month ends and keeps the clock time: 20250328T090000 plus 604800 seconds
  // is 20250404T090000, even where summer time begins in between. For a date the same shift is 7
  // days. A value libical cannot read is returned unchanged.
  icaltimetype time = time_of(value);
  if (icaltime_is_null_time(time)) return std::string(value);
  if (time.is_date) {
    icaltime_adjust(&time, static_cast<int>(seconds / 86400), 0, 0, 0);
  } else {
    icaltime_adjust(&time, 0, 0, 0, static_cast<int>(seconds));
  }
  return icaltime_as_ical_string(time);
}

}  // namespace

// The override starts as a copy of the series' VEVENT, so it keeps properties the records do not
// model. Without such a VEVENT the text is returned unchanged.
std::string with_new_override(std::string_view stored, std::string_view recurrence_id) {
  const std::optional<std::string> series = component_text(stored, "VEVENT", "");
  if (!series) return std::string(stored);
  const std::string start_zone = stored_parameter(stored, "VEVENT", "", "DTSTART", "TZID");
  // An empty text removes the property. An override stands for one instance, so the recurrence
  // lines must not be copied into it.
  std::vector<PropertyChange> changes = {
      {"RRULE", ""},
      {"RDATE", ""},
      {"EXRULE", ""},
      {"EXDATE", ""},
      {"DTSTART", time_line("DTSTART", start_zone, recurrence_id)},
      {"RECURRENCE-ID", time_line("RECURRENCE-ID", start_zone, recurrence_id)}};
  // A series with a DURATION needs no change here, because the copied line still gives the right
  // length.
  if (!stored_lines(stored, "VEVENT", "", "DTEND").empty()) {
    // The instance lasts as long as the series' event: its end is the start plus that length.
    const icaltimetype start = time_of(stored_value(stored, "VEVENT", "", "DTSTART"));
    const icaltimetype end = time_of(stored_value(stored, "VEVENT", "", "DTEND"));
    // For 20250310T090000 to 20250310T103000 the length is 5400 seconds, so the instance at
    // 20250317T090000 ends at 20250317T103000.
    const long length = static_cast<long>(icaltime_as_timet(end) - icaltime_as_timet(start));
    const std::string end_value = moved(recurrence_id, length);
    std::string end_zone = stored_parameter(stored, "VEVENT", "", "DTEND", "TZID");
    if (end_zone.empty()) end_zone = start_zone;
    changes.push_back({"DTEND", time_line("DTEND", end_zone, end_value)});
  }
  // The patch is applied to the copy, so the master in `stored` stays as it is; the result then
  // goes in as a further VEVENT.
  const std::string instance = patch_component(*series, "VEVENT", "", changes);
  return with_lines_at_end(stored, "VCALENDAR", "", instance);
}

std::optional<std::string> without_occurrence(std::string_view stored,
                                              std::string_view recurrence_id) {
  const std::vector<std::string> overrides = recurrence_ids(stored, "VEVENT");
  const bool overridden =
      std::find(overrides.begin(), overrides.end(), recurrence_id) != overrides.end();
  // Read before the override is removed, since the zone of its RECURRENCE-ID goes with it.
  // Otherwise the zone of the series' DTSTART is used.
  std::string zone =
      overridden ? stored_parameter(stored, "VEVENT", recurrence_id, "RECURRENCE-ID", "TZID") : "";
  if (zone.empty()) zone = stored_parameter(stored, "VEVENT", "", "DTSTART", "TZID");
  std::string text =
      overridden ? without_component(stored, "VEVENT", recurrence_id) : std::string(stored);
  // An object may hold overrides without their series. There is then no rule to exclude from, and
  // nullopt says that no event remains.
  if (!component_text(text, "VEVENT", "")) {
    if (recurrence_ids(text, "VEVENT").empty()) return std::nullopt;
    return text;
  }
  // Needed even when an override was removed: without the EXDATE the rule would bring back the
  // plain instance at that time.
  text = with_lines_at_end(text, "VEVENT", "", time_line("EXDATE", zone, recurrence_id));
  // Dropping an instance changes the recurrence, so SEQUENCE rises too: 3 becomes 4, and a missing
  // one becomes 1.
  return patch_component(text, "VEVENT", "", version_changes(text, "", true));
}

std::string with_exceptions_moved(std::string_view stored, std::string_view from,
                                  std::string_view to) {
  const icaltimetype old_start = time_of(from);
  const icaltimetype new_start = time_of(to);
  // There is no clock difference between a date and a date-time, so a change from one kind to the
  // other leaves the exceptions as they are.
  if (icaltime_is_null_time(old_start) || icaltime_is_null_time(new_start) ||
      is_date(from) != is_date(to)) {
    return std::string(stored);
  }
  const long seconds =
      static_cast<long>(icaltime_as_timet(new_start) - icaltime_as_timet(old_start));
  if (seconds == 0) return std::string(stored);
  std::string text(stored);
  // The farthest first, so that no moved id lands on one still to move.
  std::vector<std::string> ids = recurrence_ids(stored, "VEVENT");
  std::sort(ids.begin(), ids.end());
  // With 20250310 and 20250317 moved by 7 days, the 17th goes to the 24th first; the other way
  // round, two overrides would share the id 20250317. Fixed-width ids sort by time as text.
  if (seconds > 0) std::reverse(ids.begin(), ids.end());
  for (const std::string& id : ids) {
    const std::vector<std::string> lines = stored_lines(text, "VEVENT", id, "RECURRENCE-ID");
    if (lines.empty()) continue;
    // Just the id follows the series; the override's own DTSTART and DTEND stay where they were.
    text = patch_component(text, "VEVENT", id,
                           {{"RECURRENCE-ID", line_with_value(lines.front(), moved(id, seconds))}});
  }
  std::string exdates;
  const std::vector<std::string> lines = stored_lines(text, "VEVENT", "", "EXDATE");
  for (const std::string& line : lines) {
    std::string values;
    // One EXDATE line may list several values, and there may be several lines with different
    // parameters. Each line keeps its own, and all are put back in a single change because they
    // share one property name.
    for (std::string_view value : split_unquoted(parse_content_line(line).value, ',')) {
      if (!values.empty()) values += ",";
      values += moved(value, seconds);
    }
    exdates += line_with_value(line, values);
  }
  if (!lines.empty()) text = patch_component(text, "VEVENT", "", {{"EXDATE", exdates}});
  return text;
}

}  // namespace zelvo::dav
