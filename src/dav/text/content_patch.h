// Changing some properties of a stored iCalendar or vCard object and nothing else: every other
// line (properties, parameters, components, folding) stays byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo::dav {

// The new lines of one property, each a whole physical line ending in CR LF (folded lines
// included); empty to remove the property.
struct PropertyChange {
  std::string name;  // upper case, without a group prefix; matches grouped lines ("item1.EMAIL")
  std::string lines;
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

}  // namespace zelvo::dav
