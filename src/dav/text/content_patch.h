// Changing some properties of a stored iCalendar or vCard object and nothing else: every other
// line (properties, parameters, components, folding) stays byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo::dav {

// The new lines of one property, each a whole physical line ending in CR LF (folded lines
// included); empty to remove the property.
struct PropertyChange {
  PropertyChange(std::string name_, std::string lines_, std::string group_ = "")
      : name(std::move(name_)), lines(std::move(lines_)), group(std::move(group_)) {}

  std::string name;  // upper case, without a group prefix; matches grouped lines ("item1.EMAIL")
  std::string lines;
  std::string group;  // only the lines of this group (any case); empty: every line of the name
};

// The physical lines of the properties named `name` in a text built by one of our writers.
std::string written_lines(std::string_view built, std::string_view name);

// The stored text with the changes applied inside its component `component` ("VEVENT", "VCARD")
// whose RECURRENCE-ID value is `recurrence_id` (empty: the component without one), at its own
// level (not inside nested components such as VALARM). The lines of a changed property are
// replaced where its first line stood; a property that was not there goes before the component's
// END. Lines end in CR LF (a bare LF, as XML delivers the server's CR LF, becomes CR LF again).
// Nothing changes when there is no such component.
std::string patch_component(std::string_view stored, std::string_view component,
                            std::string_view recurrence_id,
                            const std::vector<PropertyChange>& changes);

// The named parameter of the first line of that property in the component, as `patch_component`
// finds it; empty when absent.
std::string stored_parameter(std::string_view stored, std::string_view component,
                             std::string_view recurrence_id, std::string_view property,
                             std::string_view parameter);

// The value of the first line of that property in the component; empty when absent.
std::string stored_value(std::string_view stored, std::string_view component,
                         std::string_view recurrence_id, std::string_view property);

// The unfolded lines of that property in the component, in order.
std::vector<std::string> stored_lines(std::string_view stored, std::string_view component,
                                      std::string_view recurrence_id, std::string_view property);

// The RECURRENCE-ID values of the components of that name that have one, in order.
std::vector<std::string> recurrence_ids(std::string_view stored, std::string_view component);

// The component's physical lines from its BEGIN to its END, with CR LF line ends; nothing when
// there is no such component.
std::optional<std::string> component_text(std::string_view stored, std::string_view component,
                                          std::string_view recurrence_id);

// The stored text without that component (BEGIN to END); unchanged when there is none.
std::string without_component(std::string_view stored, std::string_view component,
                              std::string_view recurrence_id);

// The stored text with `lines` (whole physical lines ending in CR LF) added before the END of
// that component, after its own properties and subcomponents; unchanged when there is none.
std::string with_lines_at_end(std::string_view stored, std::string_view component,
                              std::string_view recurrence_id, std::string_view lines);

// The unfolded line with its value replaced (name, group and parameters as they were), folded.
std::string line_with_value(std::string_view unfolded, std::string_view value);

// The group of an unfolded line as written ("item1" of "item1.EMAIL;TYPE=work:..."); empty
// without one.
std::string line_group(std::string_view unfolded);

}  // namespace zelvo::dav
