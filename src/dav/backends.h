// The calendar and contacts interfaces of an account, and the stand-by object for accounts
// without a CalDAV or CardDAV URL.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "records/calendar_event.h"
#include "records/contact.h"

namespace zelvo::dav {

using records::CalendarEvent;
using records::Contact;

struct CalendarInfo {
  std::string id;  // absolute URL of the calendar collection
  std::string name;
  std::optional<std::string> color;
  bool writable = true;
};

struct AddressBookInfo {
  std::string id;  // absolute URL of the address-book collection
  std::string name;
  bool writable = true;
};

// Which stored version and which part of an event a removal concerns, as the page's copy names
// them.
struct EventRemoval {
  std::optional<std::string> etag;           // the version read; none: the one last listed
  std::optional<std::string> recurrence_id;  // one occurrence; none: the whole event
};

class CalendarBackend {
 public:
  virtual ~CalendarBackend() = default;
  virtual Result<std::vector<CalendarInfo>> get_calendars() = 0;
  virtual Result<std::vector<CalendarEvent>> get_events(const std::string& calendar_id,
                                                        const std::string& from,
                                                        const std::string& to) = 0;
  virtual Result<std::string> create_event(const std::string& calendar_id, CalendarEvent event) = 0;
  virtual Status update_event(const std::string& calendar_id, const std::string& uid,
                              CalendarEvent event) = 0;
  virtual Status delete_event(const std::string& calendar_id, const std::string& uid,
                              const EventRemoval& removal) = 0;
};

class ContactsBackend {
 public:
  virtual ~ContactsBackend() = default;
  virtual Result<std::vector<AddressBookInfo>> get_addressbooks() = 0;
  virtual Result<std::vector<Contact>> get_contacts(const std::string& addressbook_id) = 0;
  virtual Result<std::string> create_contact(const std::string& addressbook_id,
                                             Contact contact) = 0;
  virtual Status update_contact(const std::string& addressbook_id, const std::string& uid,
                                Contact contact) = 0;
  // `etag`: the version the page read; none: the one last listed.
  virtual Status delete_contact(const std::string& addressbook_id, const std::string& uid,
                                const std::optional<std::string>& etag) = 0;
};

// One account's CalDAV/CardDAV client serves both sides.
class DavBackend : public CalendarBackend, public ContactsBackend {};

// Lists are empty; every change fails with "not configured" and sends nothing.
class NotConfiguredBackend final : public DavBackend {
 public:
  Result<std::vector<CalendarInfo>> get_calendars() override;
  Result<std::vector<CalendarEvent>> get_events(const std::string&, const std::string&,
                                                const std::string&) override;
  Result<std::string> create_event(const std::string&, CalendarEvent) override;
  Status update_event(const std::string&, const std::string&, CalendarEvent) override;
  Status delete_event(const std::string&, const std::string&, const EventRemoval&) override;
  Result<std::vector<AddressBookInfo>> get_addressbooks() override;
  Result<std::vector<Contact>> get_contacts(const std::string&) override;
  Result<std::string> create_contact(const std::string&, Contact) override;
  Status update_contact(const std::string&, const std::string&, Contact) override;
  Status delete_contact(const std::string&, const std::string&,
                        const std::optional<std::string>&) override;
};

}  // namespace zelvo::dav
