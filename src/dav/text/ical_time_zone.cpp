/*
 * Takes zone definitions from libical and adds them to calendar objects. with_time_zone first asks
 * defines_time_zone, so a second call for the same zone adds nothing, and then has
 * builtin_vtimezone supply the lines.
 */
#include "dav/text/ical_time_zone.h"

#include <libical/ical.h>

#include "dav/text/content_line.h"
#include "dav/text/content_patch.h"

namespace zelvo::dav {

std::optional<std::string> builtin_vtimezone(std::string_view tzid) {
  const std::string name(tzid);
  icaltimezone* zone = icaltimezone_get_builtin_timezone(name.c_str());
  if (zone == nullptr) return std::nullopt;
  // The component still belongs to libical's zone table, so it is not freed here.
  icalcomponent* definition = icaltimezone_get_component(zone);
  if (definition == nullptr) return std::nullopt;
  // libical names its own zones with a prefix ("/freeassociation.sourceforge.net/Europe/Berlin");
  // the object names the zone as its times do.
  std::string out;
  // Unfolded first, so that a TZID line split by folding is seen whole; each line is folded again
  // on the way out.
  for (const std::string& line : unfold_lines(icalcomponent_as_ical_string(definition))) {
    if (parse_content_line(line).name == "TZID") {
      push_folded_line(out, "TZID:" + without_cr_lf(tzid));
    } else {
      push_folded_line(out, line);
    }
  }
  return out;
}

bool defines_time_zone(std::string_view text, std::string_view tzid) {
  for (const std::string& line : unfold_lines(text)) {
    const ContentLine parsed = parse_content_line(line);
    // Looks at the property name, so a TZID parameter on a DTSTART line does not count as a
    // definition.
    if (parsed.name == "TZID" && parsed.value == tzid) return true;
  }
  return false;
}

std::string with_time_zone(std::string_view stored, std::string_view tzid) {
  if (defines_time_zone(stored, tzid)) return std::string(stored);
  auto definition = builtin_vtimezone(tzid);
  if (!definition) return std::string(stored);
  return with_lines_at_end(stored, "VCALENDAR", "", *definition);
}

}  // namespace zelvo::dav
