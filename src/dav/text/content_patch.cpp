/*
 * Edits a stored object by cutting it into units, one per logical line, and writing the units back
 * with some replaced, left out or added. Most functions follow the same path: units_of splits the
 * text, find_component picks the index range of one component, and own_level masks out what lies
 * in nested components. Names are compared in upper case without their group, so callers pass
 * upper-case property names. When the component is not found, editing functions return the stored
 * text as it was and lookups return an empty result. Units hold views into the text they were made
 * from, so that text must stay alive while they are in use.
 */
#include "dav/text/content_patch.h"

#include <optional>

#include "base/ascii.h"
#include "dav/text/content_line.h"

namespace zelvo::dav {

namespace {

// One logical line: its bytes as stored (continuation lines included) and its parsed form.
struct Unit {
  // Always one contiguous slice of the source text; units_of relies on this to extend it.
  std::string_view raw;
  std::string unfolded;
  std::string name;   // upper case, group prefix removed
  std::string group;  // upper case; empty without one
  std::string value;
};

// Unlike unfold_lines this keeps blank lines as units, so the raw slices joined in order give back
// the whole text and unrelated content survives an edit.
std::vector<Unit> units_of(std::string_view text) {
  std::vector<Unit> units;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view physical = text.substr(at, end - at);
    const bool continuation = !physical.empty() && (physical[0] == ' ' || physical[0] == '\t');
    std::string_view content = physical;
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) {
      content.remove_suffix(1);
    }
    if (continuation && !units.empty()) {
      Unit& last = units.back();
      // The continuation directly follows the last unit, so its slice is stretched from its old
      // start to the new end without copying.
      last.raw = text.substr(last.raw.data() - text.data(), end - (last.raw.data() - text.data()));
      last.unfolded += content.substr(1);
    } else {
      units.push_back(Unit{physical, std::string(content), "", "", ""});
    }
    at = end;
  }
  // Parsing waits for a second pass because a name, parameter or value may be complete only once
  // the continuations are joined.
  for (Unit& unit : units) {
    const ContentLine line = parse_content_line(unit.unfolded);
    // The parser has already upper-cased the name: item1.EMAIL arrives as ITEM1.EMAIL and gives
    // group ITEM1 and name EMAIL.
    const size_t dot = line.name.find('.');
    unit.name = dot == std::string::npos ? line.name : line.name.substr(dot + 1);
    unit.group = dot == std::string::npos ? "" : line.name.substr(0, dot);
    unit.value = std::string(line.value);
  }
  return units;
}

// The units [begin, end) of the wanted component, END line excluded; nothing when not found.
std::optional<std::pair<size_t, size_t>> find_component(const std::vector<Unit>& units,
                                                        std::string_view component,
                                                        std::string_view recurrence_id) {
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i].name != "BEGIN" || units[i].value != component) continue;
    // Counts components opened inside the candidate, so that the END of a VALARM is not taken for
    // the END of its VEVENT.
    size_t depth = 0;
    std::string found_id;
    size_t end = i + 1;
    for (; end < units.size(); ++end) {
      const Unit& unit = units[end];
      if (unit.name == "BEGIN") ++depth;
      if (unit.name == "END") {
        if (depth == 0) break;
        --depth;
      }
      // The value is compared as text, without its parameters. It stays empty when the component
      // has no RECURRENCE-ID, which is how an empty `recurrence_id` selects that component.
      if (depth == 0 && unit.name == "RECURRENCE-ID") found_id = unit.value;
    }
    // A component without its END has no known extent, so nothing is returned for it.
    if (end == units.size()) return std::nullopt;
    if (found_id == recurrence_id) return std::make_pair(i + 1, end);
    // Continues after the END of a component that did not match; its nested components are not
    // searched.
    i = end;
  }
  return std::nullopt;
}

// Whether the unit lies at the component's own level.
std::vector<bool> own_level(const std::vector<Unit>& units, size_t begin, size_t end) {
  // Sized for all units, so that it takes the same indexes as `units`.
  std::vector<bool> own(units.size(), false);
  size_t depth = 0;
  for (size_t i = begin; i < end; ++i) {
    if (units[i].name == "BEGIN") ++depth;
    // Evaluated after a BEGIN raises the depth and before an END lowers it, so both border lines
    // of a nested component count as nested. SUMMARY, BEGIN:VALARM, ACTION, END:VALARM, LOCATION
    // give true, false, false, false, true.
    own[i] = depth == 0;
    if (units[i].name == "END" && depth > 0) --depth;
  }
  return own;
}

// Appends the stored lines with CR LF line ends: an XML answer delivers the object's CR LF as LF
// (XML end-of-line handling), and iCalendar and vCard want CR LF back.
void append_with_crlf(std::string& out, std::string_view raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    // Only an LF without a CR before it gets one, so existing CR LF pairs are not doubled. A last
    // line without a line break gets none.
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) out += '\r';
    out += raw[i];
  }
}

}  // namespace

// Looks at the whole text, nested components included, and returns the lines as they were built,
// folding included, ready for PropertyChange::lines.
std::string written_lines(std::string_view built, std::string_view name) {
  std::string lines;
  for (const Unit& unit : units_of(built)) {
    if (unit.name == name) lines += unit.raw;
  }
  return lines;
}

std::string patch_component(std::string_view stored, std::string_view component,
                            std::string_view recurrence_id,
                            const std::vector<PropertyChange>& changes) {
  const std::vector<Unit> units = units_of(stored);
  const auto range = find_component(units, component, recurrence_id);
  if (!range) return std::string(stored);
  const auto [begin, end] = *range;
  const std::vector<bool> own = own_level(units, begin, end);
  std::vector<std::string> before(units.size() + 1);  // text written before unit i
  std::vector<bool> dropped(units.size(), false);
  for (const PropertyChange& change : changes) {
    std::optional<size_t> first;
    for (size_t i = begin; i < end; ++i) {
      if (!own[i] || units[i].name != change.name) continue;
      // Unit groups are upper case, so the requested one is raised before comparing.
      if (!change.group.empty() && units[i].group != base::ascii_upper(change.group)) continue;
      if (!first) first = i;
      // Each matching line is dropped, but the new text goes in once: three ATTENDEE lines give
      // way to one block where the first stood. With empty `lines` this is a removal.
      dropped[i] = true;
    }
    // Appending keeps the order of the changes when several land at the same place, such as two
    // new properties that both go before END.
    before[first.value_or(end)] += change.lines;
  }
  std::string out;
  out.reserve(stored.size() + 256);
  for (size_t i = 0; i < units.size(); ++i) {
    // The new lines are copied unchanged, so they must already end in CR LF.
    out += before[i];
    if (!dropped[i]) append_with_crlf(out, units[i].raw);
  }
  return out;
}

std::string stored_parameter(std::string_view stored, std::string_view component,
                             std::string_view recurrence_id, std::string_view property,
                             std::string_view parameter) {
  const std::vector<Unit> units = units_of(stored);
  const auto range = find_component(units, component, recurrence_id);
  if (!range) return "";
  const std::vector<bool> own = own_level(units, range->first, range->second);
  for (size_t i = range->first; i < range->second; ++i) {
    if (!own[i] || units[i].name != property) continue;
    // A unit keeps no parameters, so the line is parsed again. Keys are upper case, and
    // `parameter` must be too.
    const ContentLine line = parse_content_line(units[i].unfolded);
    auto it = line.params.find(std::string(parameter));
    // The first matching line decides, even when it lacks the parameter and a later line has it.
    return it == line.params.end() ? "" : it->second;
  }
  return "";
}

}  // namespace zelvo::dav

namespace zelvo::dav {

// The value comes back as written, so a TEXT value still has its escapes.
std::string stored_value(std::string_view stored, std::string_view component,
                         std::string_view recurrence_id, std::string_view property) {
  const std::vector<std::string> lines = stored_lines(stored, component, recurrence_id, property);
  if (lines.empty()) return "";
  return std::string(parse_content_line(lines.front()).value);
}

// Group and parameters are still on the lines, so each can be handed to line_group or
// line_with_value.
std::vector<std::string> stored_lines(std::string_view stored, std::string_view component,
                                      std::string_view recurrence_id, std::string_view property) {
  const std::vector<Unit> units = units_of(stored);
  const auto range = find_component(units, component, recurrence_id);
  std::vector<std::string> lines;
  if (!range) return lines;
  const std::vector<bool> own = own_level(units, range->first, range->second);
  for (size_t i = range->first; i < range->second; ++i) {
    if (own[i] && units[i].name == property) lines.push_back(units[i].unfolded);
  }
  return lines;
}

// Walks components as find_component does but gathers each identifier at their own level. One
// without a RECURRENCE-ID adds nothing, so a series with two changed occurrences gives two
// entries.
std::vector<std::string> recurrence_ids(std::string_view stored, std::string_view component) {
  const std::vector<Unit> units = units_of(stored);
  std::vector<std::string> ids;
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i].name != "BEGIN" || units[i].value != component) continue;
    size_t depth = 0;
    size_t end = i + 1;
    for (; end < units.size(); ++end) {
      if (units[end].name == "BEGIN") ++depth;
      if (units[end].name == "END") {
        if (depth == 0) break;
        --depth;
      }
      if (depth == 0 && units[end].name == "RECURRENCE-ID") ids.push_back(units[end].value);
    }
    i = end;
  }
  return ids;
}

std::optional<std::string> component_text(std::string_view stored, std::string_view component,
                                          std::string_view recurrence_id) {
  const std::vector<Unit> units = units_of(stored);
  const auto range = find_component(units, component, recurrence_id);
  if (!range) return std::nullopt;
  std::string out;
  // The range excludes both border lines: BEGIN is the unit just before `first`, and END is the
  // unit at `second`.
  for (size_t i = range->first - 1; i <= range->second; ++i) append_with_crlf(out, units[i].raw);
  return out;
}

std::string without_component(std::string_view stored, std::string_view component,
                              std::string_view recurrence_id) {
  const std::vector<Unit> units = units_of(stored);
  const auto range = find_component(units, component, recurrence_id);
  if (!range) return std::string(stored);
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    // With BEGIN at unit 5 and END at unit 9 the range is 6 to 9, and units 5 to 9 are left out.
    if (i + 1 >= range->first && i <= range->second) continue;
    append_with_crlf(out, units[i].raw);
  }
  return out;
}

std::string with_lines_at_end(std::string_view stored, std::string_view component,
                              std::string_view recurrence_id, std::string_view lines) {
  const std::vector<Unit> units = units_of(stored);
  const auto range = find_component(units, component, recurrence_id);
  if (!range) return std::string(stored);
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    // `second` is the END unit, so the lines land after any nested component. They are added as
    // given.
    if (i == range->second) out += lines;
    append_with_crlf(out, units[i].raw);
  }
  return out;
}

}  // namespace zelvo::dav

namespace zelvo::dav {

std::string line_with_value(std::string_view unfolded, std::string_view value) {
  const ContentLine parsed = parse_content_line(unfolded);
  // The parsed value is a view into `unfolded`, so the distance is the length of everything up to
  // and including the colon: 16 for EMAIL;TYPE=work:a. The new value is not escaped here.
  const size_t value_at = static_cast<size_t>(parsed.value.data() - unfolded.data());
  std::string line;
  push_folded_line(line, std::string(unfolded.substr(0, value_at)) + std::string(value));
  return line;
}

std::string line_group(std::string_view unfolded) {
  // Cutting at the first semicolon or colon keeps a dot in the value, as in EMAIL:a.b, from being
  // taken for a group separator.
  const size_t end = unfolded.find_first_of(";:");
  const size_t dot = unfolded.substr(0, end).find('.');
  return dot == std::string_view::npos ? "" : std::string(unfolded.substr(0, dot));
}

}  // namespace zelvo::dav
