/*
 * Stands in where no server is set up: reading succeeds with empty lists and each change fails
 * with the same error. No request is sent and the arguments are ignored.
 */
#include "dav/backends.h"

namespace zelvo::dav {

namespace {
// Returns the bare error type because it converts to both Status and Result<std::string>, so all
// the changing methods can share it.
Unexpected<Error> not_configured() {
  return err("not configured");
}
}  // namespace

// An empty list is a success, so a caller that lists calendars needs no special case for this
// backend.
Result<std::vector<CalendarInfo>> NotConfiguredBackend::get_calendars() {
  return std::vector<CalendarInfo>{};
}
Result<std::vector<CalendarEvent>> NotConfiguredBackend::get_events(const std::string&,
                                                                    const std::string&,
                                                                    const std::string&) {
  return std::vector<CalendarEvent>{};
}
// Changes fail instead of passing silently, so no caller takes an event for stored when it was
// not.
Result<std::string> NotConfiguredBackend::create_event(const std::string&, CalendarEvent) {
  return not_configured();
}
Status NotConfiguredBackend::update_event(const std::string&, const std::string&, CalendarEvent) {
  return not_configured();
}
Status NotConfiguredBackend::delete_event(const std::string&, const std::string&,
                                          const EventRemoval&) {
  return not_configured();
}
Result<std::vector<AddressBookInfo>> NotConfiguredBackend::get_addressbooks() {
  return std::vector<AddressBookInfo>{};
}
Result<std::vector<Contact>> NotConfiguredBackend::get_contacts(const std::string&) {
  return std::vector<Contact>{};
}
Result<std::string> NotConfiguredBackend::create_contact(const std::string&, Contact) {
  return not_configured();
}
Status NotConfiguredBackend::update_contact(const std::string&, const std::string&, Contact) {
  return not_configured();
}
Status NotConfiguredBackend::delete_contact(const std::string&, const std::string&,
                                            const std::optional<std::string>&) {
  return not_configured();
}

}  // namespace zelvo::dav
