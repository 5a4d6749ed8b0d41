/*
 * Parses a resource with libical, splits its VEVENTs into one master and its overrides, and
 * expands the master through a callback. event_occurrences handles the overrides first, because
 * the set of instants they replace must be complete before add_instance runs. is_series_occurrence
 * expands the same way but just looks for one start. Both write instance starts with as_text, so
 * an id handed out by the listing is found again by the check; a change to that format has to
 * reach both.
 */
#include "dav/text/ical_recurrence.h"

#include <libical/ical.h>

#include <algorithm>
#include <memory>
#include <set>

#include "dav/text/ical_event_reader.h"

namespace zelvo::dav {

namespace {

// Freeing the parsed root frees its children too, so the plain icalcomponent pointers taken from a
// calendar are valid only as long as its Component lives.
struct ComponentDeleter {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// The time as iCalendar text in that zone: local for a named zone, with "Z" for UTC, floating
// for none.
std::string as_text(time_t seconds, bool is_date, const icaltimezone* zone) {
  icaltimetype time =
      icaltime_from_timet_with_zone(seconds, is_date ? 1 : 0, const_cast<icaltimezone*>(zone));
  time.zone = zone;  // libical marks the converted time as UTC
  // libical returns a pointer into its own temporary buffers here; the std::string return value
  // copies the text before they are reused.
  return icaltime_as_ical_string(time);
}

// The time of a DATE-TIME property with its TZID resolved in the resource (or libical's zones).
icaltimetype property_time(icalproperty* property, icalcomponent* event) {
  return icalproperty_get_datetime_with_component(property, event);
}

// A time without a zone counts as UTC, so floating times and dates are compared with the range as
// if their clock showed UTC.
time_t utc_seconds(const icaltimetype& time) {
  return icaltime_as_timet_with_zone(time, time.zone);
}

// The record of one VEVENT component, read as the reader reads a resource.
std::optional<records::CalendarEvent> record_of(icalcomponent* event,
                                                const std::string& calendar_id) {
  // The reader expects a whole resource, so the component is wrapped in a VCALENDAR. Callers then
  // set ical_raw to the full source in place of this wrapper.
  std::string text = "BEGIN:VCALENDAR\r\n";
  text += icalcomponent_as_ical_string(event);
  text += "END:VCALENDAR\r\n";
  return parse_vevent(text, calendar_id);
}

// What add_instance needs, passed through libical's void pointer. The pointers are borrowed from
// locals of event_occurrences and hold for the one expansion call.
struct Expansion {
  const records::CalendarEvent* master;
  const icaltimezone* zone;
  bool is_date;
  bool recurring;
  const std::set<time_t>* overridden;
  std::vector<Occurrence>* out;
};

void add_instance(icalcomponent*, icaltime_span* span, void* data) {
  auto* expansion = static_cast<Expansion*>(data);
  // The comparison is by instant, so a RECURRENCE-ID of 20250310T080000Z hides the 09:00
  // Europe/Berlin instance of that day. The instance stays hidden even if its override was moved
  // out of the range.
  if (expansion->overridden->count(span->start)) return;
  Occurrence occurrence{*expansion->master, ""};
  occurrence.event.start = as_text(span->start, expansion->is_date, expansion->zone);
  if (expansion->recurring) occurrence.event.recurrence_id = occurrence.event.start;
  // An event without DTEND still gets an end when its span has a length, for example from a
  // DURATION.
  if (!expansion->master->end.empty() || span->end != span->start) {
    occurrence.event.end = as_text(span->end, expansion->is_date, expansion->zone);
  }
  expansion->out->push_back(std::move(occurrence));
}

}  // namespace

std::vector<Occurrence> event_occurrences(std::string_view text, const std::string& calendar_id,
                                          std::string_view from, std::string_view to) {
  // libical needs a null-terminated string, which a string_view does not promise; the copy also
  // serves as ical_raw below.
  const std::string source(text);
  Component calendar(icalparser_parse_string(source.c_str()));
  icalcomponent* master = nullptr;
  std::vector<icalcomponent*> overrides;
  if (calendar) {
    for (icalcomponent* c =
             icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
         c != nullptr;
         c = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
      // The first VEVENT without a RECURRENCE-ID becomes the master; a further one of that kind is
      // ignored.
      if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr) {
        overrides.push_back(c);
      } else if (master == nullptr) {
        master = c;
      }
    }
  }
  // The fallback when libical finds no VEVENT. It does not look at the range: the event is
  // returned whenever the reader can make a record of the text.
  auto read_whole = [&]() -> std::vector<Occurrence> {
    if (auto event = parse_vevent(text, calendar_id)) return {Occurrence{*std::move(event), ""}};
    return {};
  };
  if (master == nullptr && overrides.empty()) return read_whole();

  const std::string from_text(from), to_text(to);
  const icaltimetype range_start = icaltime_from_string(from_text.c_str());
  const icaltimetype range_end = icaltime_from_string(to_text.c_str());
  const time_t start_seconds =
      icaltime_as_timet_with_zone(range_start, icaltimezone_get_utc_timezone());
  const time_t end_seconds =
      icaltime_as_timet_with_zone(range_end, icaltimezone_get_utc_timezone());

  std::vector<Occurrence> occurrences;
  std::set<time_t> overridden;
  std::optional<std::string> rule;
  if (master != nullptr) {
    // Kept for the overrides, which have no RRULE of their own, so that their records still show
    // the series' rule. patch_event counts on this and ignores the rule when it patches an
    // override.
    if (icalproperty* rrule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY)) {
      rule = icalproperty_get_value_as_string(rrule);
    }
  }
  for (icalcomponent* o : overrides) {
    icalproperty* id = icalcomponent_get_first_property(o, ICAL_RECURRENCEID_PROPERTY);
    const icaltimetype recurrence_id = property_time(id, o);
    // Entered before the checks below, so that an override which is unreadable or outside the
    // range still suppresses the instance it replaces.
    overridden.insert(utc_seconds(recurrence_id));
    auto record = record_of(o, calendar_id);
    if (!record) continue;
    const icaltimetype start = icalcomponent_get_dtstart(o);
    icaltimetype end = icalcomponent_get_dtend(o);
    const time_t s = utc_seconds(start);
    const time_t e = icaltime_is_null_time(end) ? s : utc_seconds(end);
    // The range is half-open, with a special case for events of no length. For 08:00 to 10:00, an
    // event from 07:00 to 08:00 is out, a zero-length one at 08:00 is in, and one at 10:00 is out.
    const bool inside = s < end_seconds && (e > start_seconds || (e == s && s >= start_seconds));
    if (!inside) continue;
    record->ical_raw = source;
    if (!record->recurrence) record->recurrence = rule;
    std::string id_text = icalproperty_get_value_as_string(id);
    record->recurrence_id = id_text;
    occurrences.push_back(Occurrence{*std::move(record), std::move(id_text)});
  }
  if (master != nullptr) {
    // The master's own fields as the reader gives them from the stored text, when it comes first.
    std::optional<records::CalendarEvent> base = parse_vevent(text, calendar_id);
    // When an override stands before the master in the text, the reader's record would be that of
    // the override, so the master is read on its own.
    if (!base ||
        icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT) != master) {
      base = record_of(master, calendar_id);
    }
    if (base) {
      base->ical_raw = source;
      const icaltimetype dtstart = icalcomponent_get_dtstart(master);
      // A series may consist of RDATE lines alone, so either property makes the event recurring.
      const bool recurring = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY) ||
                             icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY);
      Expansion expansion{&*base,    dtstart.zone, dtstart.is_date != 0,
                          recurring, &overridden,  &occurrences};
      icalcomponent_foreach_recurrence(master, range_start, range_end, &add_instance, &expansion);
      // A single event keeps its times exactly as stored.
      if (!recurring) {
        for (Occurrence& o : occurrences) {
          // Overrides can be present even without a rule; they have their id set here and keep
          // their own times. The others get the stored text back, since as_text would rewrite an
          // end in the zone of DTSTART.
          if (o.recurrence_id.empty()) {
            o.event.start = base->start;
            o.event.end = base->end;
          }
        }
      }
    }
  }
  // The starts are compared as text, which is time order for values of the same form and zone
  // because their fields have fixed widths. With equal starts an override stays ahead of a plain
  // instance, as it was added first.
  std::stable_sort(
      occurrences.begin(), occurrences.end(),
      [](const Occurrence& a, const Occurrence& b) { return a.event.start < b.event.start; });
  return occurrences;
}

}  // namespace zelvo::dav

namespace zelvo::dav {

namespace {

// The state of one search, handed to match_instance through the void pointer. `wanted` is a view
// of the caller's id, and `found` goes from false to true at most once.
struct InstanceSearch {
  std::string_view wanted;
  const icaltimezone* zone;
  bool is_date;
  bool found = false;
};

void match_instance(icalcomponent*, icaltime_span* span, void* data) {
  auto* search = static_cast<InstanceSearch*>(data);
  // Compares text, not instants: for a series in Europe/Berlin, 20250310T090000 matches, while
  // 20250310T080000Z does not, though it is the same moment.
  if (as_text(span->start, search->is_date, search->zone) == search->wanted) search->found = true;
}

}  // namespace

// Overrides are not consulted, so an instance that has one still counts as part of the series; a
// start excluded by EXDATE does not.
bool is_series_occurrence(std::string_view text, std::string_view recurrence_id) {
  const std::string source(text);
  Component calendar(icalparser_parse_string(source.c_str()));
  if (!calendar) return false;
  icalcomponent* master = nullptr;
  for (icalcomponent* c = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
       c != nullptr; c = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
    if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) == nullptr) {
      master = c;
      break;
    }
  }
  if (master == nullptr ||
      (icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY) == nullptr &&
       icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY) == nullptr)) {
    return false;
  }
  const icaltimetype dtstart = icalcomponent_get_dtstart(master);
  const std::string wanted_text(recurrence_id);
  icaltimetype wanted = icaltime_from_string(wanted_text.c_str());
  if (icaltime_is_null_time(wanted) || icaltime_is_null_time(dtstart)) return false;
  // A local id is read in the series' zone to find its instant; one in UTC already has its zone.
  if (!icaltime_is_utc(wanted)) wanted.zone = dtstart.zone;
  // The instances of the two days around it, compared as the listing writes them.
  const time_t at = utc_seconds(wanted);
  const icaltimezone* utc = icaltimezone_get_utc_timezone();
  // A rule may have no end, so the expansion needs a window. An id at 20250310T080000Z is looked
  // for from 20250308T080000Z to 20250312T080000Z.
  const icaltimetype from =
      icaltime_from_timet_with_zone(at - 2 * 86400, 0, const_cast<icaltimezone*>(utc));
  const icaltimetype to =
      icaltime_from_timet_with_zone(at + 2 * 86400, 0, const_cast<icaltimezone*>(utc));
  InstanceSearch search{recurrence_id, dtstart.zone, dtstart.is_date != 0};
  icalcomponent_foreach_recurrence(master, from, to, &match_instance, &search);
  return search.found;
}

}  // namespace zelvo::dav
