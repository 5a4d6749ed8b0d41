#include "dav/text/object_patch.h"

#include "dav/text/content_line.h"
#include "dav/text/content_patch.h"
#include "dav/text/ical_event_writer.h"
#include "dav/text/vcard_writer.h"

namespace zelvo::dav {

namespace {

// A DTSTART or DTEND line in the zone the stored one named, when the new value is a local time.
std::string zoned_time_line(std::string_view stored, std::string_view recurrence_id,
                            const char* name, const std::string& value, bool all_day,
                            const std::string& built_lines) {
  if (value.empty() || all_day || value.ends_with("Z")) return built_lines;
  // An end without a zone of its own takes the start's, as a new DTEND after a DURATION does.
  std::string tzid = stored_parameter(stored, "VEVENT", recurrence_id, name, "TZID");
  if (tzid.empty()) tzid = stored_parameter(stored, "VEVENT", recurrence_id, "DTSTART", "TZID");
  if (tzid.empty()) return built_lines;
  std::string line;
  push_folded_line(
      line, std::string(name) + ";TZID=" + ical_param_value(tzid) + ":" + without_cr_lf(value));
  return line;
}

}  // namespace

std::string patch_event(std::string_view stored, std::string_view recurrence_id,
                        const records::CalendarEvent& base,
                        const records::CalendarEvent& incoming) {
  const std::string built = build_vevent_ics(incoming);
  std::vector<PropertyChange> changes;
  auto change = [&](bool changed, const char* name) {
    if (changed) changes.push_back({name, written_lines(built, name)});
  };
  change(incoming.summary != base.summary, "SUMMARY");
  change(incoming.description != base.description, "DESCRIPTION");
  change(incoming.location != base.location, "LOCATION");
  change(incoming.status != base.status, "STATUS");
  change(incoming.recurrence.value_or("") != base.recurrence.value_or(""), "RRULE");
  change(incoming.organizer != base.organizer, "ORGANIZER");
  change(incoming.attendees != base.attendees, "ATTENDEE");
  change(incoming.attachments != base.attachments, "ATTACH");
  const bool day_kind = incoming.all_day != base.all_day;
  if (day_kind || incoming.start != base.start) {
    changes.push_back(
        {"DTSTART", zoned_time_line(stored, recurrence_id, "DTSTART", incoming.start,
                                    incoming.all_day, written_lines(built, "DTSTART"))});
  }
  if (day_kind || incoming.end != base.end) {
    changes.push_back({"DTEND", zoned_time_line(stored, recurrence_id, "DTEND", incoming.end,
                                                incoming.all_day, written_lines(built, "DTEND"))});
    if (!incoming.end.empty()) changes.push_back({"DURATION", ""});
  }
  return patch_component(stored, "VEVENT", recurrence_id, changes);
}

std::string patch_vcard(std::string_view stored, const records::Contact& base,
                        const records::Contact& incoming) {
  const std::string built = build_vcard(incoming);
  std::vector<PropertyChange> changes;
  auto change = [&](bool changed, const char* name) {
    if (changed) changes.push_back({name, written_lines(built, name)});
  };
  change(incoming.full_name != base.full_name, "FN");
  change(incoming.last_name != base.last_name || incoming.first_name != base.first_name ||
             incoming.middle_name != base.middle_name || incoming.name_prefix != base.name_prefix ||
             incoming.name_suffix != base.name_suffix,
         "N");
  change(incoming.nickname != base.nickname, "NICKNAME");
  change(incoming.organization != base.organization || incoming.department != base.department,
         "ORG");
  change(incoming.title != base.title, "TITLE");
  change(incoming.notes != base.notes, "NOTE");
  change(incoming.birthday.value_or("") != base.birthday.value_or(""), "BDAY");
  change(incoming.anniversary.value_or("") != base.anniversary.value_or(""), "ANNIVERSARY");
  change(incoming.categories != base.categories, "CATEGORIES");
  change(incoming.emails != base.emails, "EMAIL");
  change(incoming.phones != base.phones, "TEL");
  change(incoming.urls != base.urls, "URL");
  change(incoming.impps != base.impps, "IMPP");
  change(incoming.addresses != base.addresses, "ADR");
  change(incoming.x509_base64 != base.x509_base64, "KEY");
  change(incoming.photo != base.photo, "PHOTO");
  return patch_component(stored, "VCARD", "", changes);
}

}  // namespace zelvo::dav
