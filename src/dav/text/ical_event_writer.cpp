/*
 * Builds the text by appending to one string in a fixed order: calendar header, the zone's
 * definition if there is one, then the event's lines. Free text goes through ical_escape_text,
 * parameter values through ical_param_value, and values with their own syntax, such as times and
 * rules, through without_cr_lf. Empty fields leave their line out, while UID and DTSTAMP are
 * written for every record. patch_event also calls build_vevent_ics and picks single properties
 * out of the result, so a change of a line here changes updates as well.
 */
#include "dav/text/ical_event_writer.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "dav/debug_log.h"
#include "dav/text/content_line.h"
#include "dav/text/ical_time_zone.h"

namespace zelvo::dav {

namespace {

// Brings its own leading semicolon, so the caller can put it straight after the property name; an
// empty name leaves "ORGANIZER:mailto:" with no parameter.
std::string common_name_part(const records::Address& address) {
  if (address.name.empty()) return "";
  return ";CN=" + ical_param_value(without_cr_lf(address.name));
}

// A URL wins over inline data when both are set. An attachment with neither is logged but writes
// no line.
void push_attachment(std::string& out, const records::EventAttachment& attachment) {
  caldav_debug_log(fmt::format("  ATTACH filename={} mime={} url_len={} inline_len={}\n",
                               attachment.filename, attachment.mime_type, attachment.url.size(),
                               attachment.inline_base64.size()));
  const std::string type_part =
      attachment.mime_type.empty() ? "" : ";FMTTYPE=" + without_cr_lf(attachment.mime_type);
  const std::string name_part =
      attachment.filename.empty()
          ? ""
          : ";FILENAME=" + ical_param_value(without_cr_lf(attachment.filename));
  if (!attachment.url.empty()) {
    push_folded_line(
        out, fmt::format("ATTACH{}{}:{}", type_part, name_part, without_cr_lf(attachment.url)));
  } else if (!attachment.inline_base64.empty()) {
    // Spaces are dropped along with line breaks, because push_folded_line does the folding anew.
    // RFC 5545 wants ENCODING=BASE64 and VALUE=BINARY together for inline data.
    push_folded_line(out,
                     fmt::format("ATTACH{};ENCODING=BASE64;VALUE=BINARY{}:{}", type_part, name_part,
                                 without_cr_lf_or_spaces(attachment.inline_base64)));
  }
}

// The TZID part of a DTSTART or DTEND line: the record's zone for a local date-time.
std::string zone_part(const records::CalendarEvent& event, std::string_view value) {
  // A DATE and a UTC time must not carry a TZID: with Europe/Berlin, 20250310T090000 gets one and
  // 20250310T080000Z does not.
  if (!event.tzid || event.tzid->empty() || event.all_day || value.ends_with("Z")) return "";
  return ";TZID=" + ical_param_value(without_cr_lf(*event.tzid));
}

}  // namespace

std::string ical_utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r fills the local struct instead of a shared static one, so calls from several threads
  // do not disturb each other.
  gmtime_r(&now, &utc);
  return fmt::format("{:%Y%m%dT%H%M%SZ}", utc);
}

std::string build_vevent_ics(const records::CalendarEvent& event) {
  std::string out =
      "BEGIN:VCALENDAR\r\n"
      "PRODID:-//zelvo//zelvo-all//EN\r\n"
      "VERSION:2.0\r\n"
      "CALSCALE:GREGORIAN\r\n";
  if (!zone_part(event, event.start).empty()) {
    // A non-empty zone_part means that tzid holds a value, so it can be dereferenced. For a zone
    // libical does not know, the times keep their TZID and the definition is left out.
    if (auto definition = builtin_vtimezone(*event.tzid)) out += *definition;
  }
  out += "BEGIN:VEVENT\r\n";
  push_folded_line(out, "UID:" + ical_escape_text(event.uid));
  push_folded_line(out, "DTSTAMP:" + ical_utc_now());
  if (!event.summary.empty()) push_folded_line(out, "SUMMARY:" + ical_escape_text(event.summary));
  if (!event.description.empty()) {
    push_folded_line(out, "DESCRIPTION:" + ical_escape_text(event.description));
  }
  if (!event.location.empty()) {
    push_folded_line(out, "LOCATION:" + ical_escape_text(event.location));
  }
  if (!event.start.empty()) {
    const std::string start = without_cr_lf(event.start);
    push_folded_line(out, event.all_day ? "DTSTART;VALUE=DATE:" + date_part(start)
                                        : "DTSTART" + zone_part(event, start) + ":" + start);
  }
  if (!event.end.empty()) {
    const std::string end = without_cr_lf(event.end);
    push_folded_line(out, event.all_day ? "DTEND;VALUE=DATE:" + date_part(end)
                                        : "DTEND" + zone_part(event, end) + ":" + end);
  }
  // The rule is not escaped as text: the semicolon and comma in "FREQ=WEEKLY;BYDAY=MO,WE" are
  // syntax, and a backslash before them would break it.
  if (event.recurrence && !event.recurrence->empty()) {
    push_folded_line(out, "RRULE:" + without_cr_lf(*event.recurrence));
  }
  if (!event.status.empty()) push_folded_line(out, "STATUS:" + without_cr_lf(event.status));
  if (event.organizer) {
    push_folded_line(out, fmt::format("ORGANIZER{}:mailto:{}", common_name_part(*event.organizer),
                                      without_cr_lf(event.organizer->email)));
  }
  for (const auto& attendee : event.attendees) {
    push_folded_line(out, fmt::format("ATTENDEE{}:mailto:{}", common_name_part(attendee),
                                      without_cr_lf(attendee.email)));
  }
  caldav_debug_log(fmt::format("[build_vevent_ics] uid={} writing {} attachments\n", event.uid,
                               event.attachments.size()));
  for (const auto& attachment : event.attachments) push_attachment(out, attachment);
  out +=
      "END:VEVENT\r\n"
      "END:VCALENDAR\r\n";
  return out;
}

}  // namespace zelvo::dav
