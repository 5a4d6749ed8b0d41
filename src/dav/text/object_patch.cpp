#include "dav/text/object_patch.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/ascii.h"
#include "dav/text/content_line.h"
#include "dav/text/content_patch.h"
#include "dav/text/ical_event_writer.h"
#include "dav/text/vcard_writer.h"

namespace zelvo::dav {

namespace {

// A DTSTART or DTEND line in the zone the record names, else in the one the stored line named,
// when the new value is a local time.
std::string zoned_time_line(std::string_view stored, std::string_view recurrence_id,
                            const char* name, const records::CalendarEvent& incoming,
                            const std::string& value, const std::string& built_lines) {
  if (value.empty() || incoming.all_day || value.ends_with("Z")) return built_lines;
  std::string tzid = incoming.tzid.value_or("");
  // An end without a zone of its own takes the start's, as a new DTEND after a DURATION does.
  if (tzid.empty()) tzid = stored_parameter(stored, "VEVENT", recurrence_id, name, "TZID");
  if (tzid.empty()) tzid = stored_parameter(stored, "VEVENT", recurrence_id, "DTSTART", "TZID");
  if (tzid.empty()) return built_lines;
  std::string line;
  push_folded_line(
      line, std::string(name) + ";TZID=" + ical_param_value(tzid) + ":" + without_cr_lf(value));
  return line;
}

bool same_group(std::string_view a, std::string_view b) {
  return !a.empty() && base::ascii_upper(a) == base::ascii_upper(b);
}

// The stored X-ABLABEL line of the group, unfolded; empty when it has none.
std::string group_label_line(std::string_view stored, std::string_view group) {
  for (const std::string& line : stored_lines(stored, "VCARD", "", "X-ABLABEL")) {
    if (same_group(line_group(line), group)) return line;
  }
  return "";
}

// The lines of one list property (EMAIL, TEL, URL, IMPP, ADR) written value by value, so that a
// group (RFC 6350 section 3.3: "item1.EMAIL" with its label "item1.X-ABLABEL") survives an edit:
// a value the page left as it was keeps its stored line; one it edited in place keeps its group,
// its stored parameters and the group's label line, which follows a new label; a group whose
// value went loses its label line. `base[i]` is the value read from the i-th stored line.
// `built_line` gives the line our writer makes for a value alone.
template <class T, class Build>
void change_list(std::string_view stored, const char* name, const std::vector<T>& base,
                 const std::vector<T>& incoming, Build built_line,
                 std::vector<PropertyChange>& changes) {
  if (base == incoming) return;
  const std::vector<std::string> lines = stored_lines(stored, "VCARD", "", name);
  const bool paired = lines.size() == base.size();
  std::vector<bool> used(base.size(), false);
  std::vector<std::string> kept_groups;
  std::vector<PropertyChange> label_changes;
  std::string out;
  for (size_t j = 0; j < incoming.size(); ++j) {
    std::optional<size_t> same;
    for (size_t i = 0; paired && i < base.size() && !same; ++i) {
      if (!used[i] && base[i] == incoming[j]) same = i;
    }
    if (same) {
      used[*same] = true;
      kept_groups.push_back(line_group(lines[*same]));
      out += line_with_value(lines[*same], parse_content_line(lines[*same]).value);
      continue;
    }
    const std::string built = unfold_lines(built_line(incoming[j])).front();
    const bool in_place = paired && j < base.size() && !used[j] && !line_group(lines[j]).empty();
    if (!in_place) {
      out += built_line(incoming[j]);
      continue;
    }
    used[j] = true;
    const std::string group = line_group(lines[j]);
    kept_groups.push_back(group);
    const std::string label_line = group_label_line(stored, group);
    const bool relabelled = incoming[j].label != base[j].label;
    if (!relabelled || !label_line.empty()) {
      out += line_with_value(lines[j], parse_content_line(built).value);
    } else {
      std::string grouped = group;
      grouped += '.';
      grouped += built;
      push_folded_line(out, grouped);
    }
    if (relabelled && !label_line.empty()) {
      label_changes.push_back(
          {"X-ABLABEL", line_with_value(label_line, ical_escape_text(incoming[j].label)), group});
    }
  }
  changes.push_back({name, out});
  for (size_t i = 0; paired && i < base.size(); ++i) {
    const std::string group = line_group(lines[i]);
    if (used[i] || group.empty()) continue;
    const bool kept = std::any_of(kept_groups.begin(), kept_groups.end(),
                                  [&](const std::string& g) { return same_group(g, group); });
    if (!kept) changes.push_back({"X-ABLABEL", "", group});
  }
  changes.insert(changes.end(), label_changes.begin(), label_changes.end());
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
  // An override carries the series' rule in its record but never holds one of its own.
  const bool rule_changed =
      recurrence_id.empty() && incoming.recurrence.value_or("") != base.recurrence.value_or("");
  change(rule_changed, "RRULE");
  change(incoming.organizer != base.organizer, "ORGANIZER");
  change(incoming.attendees != base.attendees, "ATTENDEE");
  change(incoming.attachments != base.attachments, "ATTACH");
  const bool day_kind = incoming.all_day != base.all_day;
  const bool zone = incoming.tzid.has_value() && incoming.tzid != base.tzid;
  const bool start_changed = day_kind || zone || incoming.start != base.start;
  const bool end_changed = day_kind || zone || incoming.end != base.end;
  if (start_changed) {
    changes.push_back(
        {"DTSTART", zoned_time_line(stored, recurrence_id, "DTSTART", incoming, incoming.start,
                                    written_lines(built, "DTSTART"))});
  }
  if (end_changed) {
    changes.push_back({"DTEND", zoned_time_line(stored, recurrence_id, "DTEND", incoming,
                                                incoming.end, written_lines(built, "DTEND"))});
    if (!incoming.end.empty()) changes.push_back({"DURATION", ""});
  }
  // RFC 5545 sections 3.8.7.2 and 3.8.7.4: every new version has a new DTSTAMP; a change of the
  // times, the recurrence or the attendees raises SEQUENCE.
  const bool significant =
      start_changed || end_changed || rule_changed || incoming.attendees != base.attendees;
  std::vector<PropertyChange> stamp = version_changes(stored, recurrence_id, significant);
  changes.insert(changes.end(), stamp.begin(), stamp.end());
  return patch_component(stored, "VEVENT", recurrence_id, changes);
}

std::vector<PropertyChange> version_changes(std::string_view stored, std::string_view recurrence_id,
                                            bool significant) {
  std::vector<PropertyChange> changes;
  std::string stamp;
  push_folded_line(stamp, "DTSTAMP:" + ical_utc_now());
  changes.push_back({"DTSTAMP", stamp});
  if (significant) {
    const std::string stored_sequence = stored_value(stored, "VEVENT", recurrence_id, "SEQUENCE");
    long sequence = 0;
    if (auto [at, ec] = std::from_chars(stored_sequence.data(),
                                        stored_sequence.data() + stored_sequence.size(), sequence);
        ec != std::errc() || sequence < 0) {
      sequence = 0;
    }
    changes.push_back({"SEQUENCE", fmt::format("SEQUENCE:{}\r\n", sequence + 1)});
  }
  return changes;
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
  auto alone = [](auto fill, const char* name) {
    return [fill, name](const auto& value) {
      records::Contact only;
      fill(only, value);
      return written_lines(build_vcard(only), name);
    };
  };
  using records::PostalAddress;
  using records::TypedValue;
  change_list(stored, "EMAIL", base.emails, incoming.emails,
              alone([](records::Contact& c, const TypedValue& v) { c.emails = {v}; }, "EMAIL"),
              changes);
  change_list(stored, "TEL", base.phones, incoming.phones,
              alone([](records::Contact& c, const TypedValue& v) { c.phones = {v}; }, "TEL"),
              changes);
  change_list(stored, "URL", base.urls, incoming.urls,
              alone([](records::Contact& c, const TypedValue& v) { c.urls = {v}; }, "URL"),
              changes);
  change_list(stored, "IMPP", base.impps, incoming.impps,
              alone([](records::Contact& c, const TypedValue& v) { c.impps = {v}; }, "IMPP"),
              changes);
  change_list(stored, "ADR", base.addresses, incoming.addresses,
              alone([](records::Contact& c, const PostalAddress& v) { c.addresses = {v}; }, "ADR"),
              changes);
  change(incoming.x509_base64 != base.x509_base64, "KEY");
  change(incoming.photo != base.photo, "PHOTO");
  return patch_component(stored, "VCARD", "", changes);
}

}  // namespace zelvo::dav
