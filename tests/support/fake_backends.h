// Backends that record how the registry built them, for tests of the registry and of start-up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/bridge_state.h"

namespace zelvo::test {

// Mail backend whose operations all fail at once with the same error, whatever the arguments, so a
// test can hold a backend object without any server behind it. FakeFactories below hands out a new
// one for each mail build. The override marks make a changed signature in the base class a compile
// error here.
class FakeMail : public mail::MailBackend {
 public:
  Result<std::vector<mail::MailboxInfo>> list_mailboxes() override { return none(); }
  Result<std::vector<mail::MessageSummary>> list_messages(const std::string&,
                                                          const std::optional<std::string>&,
                                                          uint32_t) override {
    return none();
  }
  Result<mail::MessageDetail> get_message(const std::string&, const std::string&) override {
    return none();
  }
  Status set_flags(const std::string&, const std::string&,
                   const std::vector<std::string>&) override {
    return none();
  }
  Status delete_message(const std::string&, const std::string&) override { return none(); }
  Status delete_messages_batch(const std::string&, const std::vector<std::string>&) override {
    return none();
  }
  Status move_message(const std::string&, const std::string&, const std::string&) override {
    return none();
  }
  Status move_messages_batch(const std::string&, const std::vector<std::string>&,
                             const std::string&) override {
    return none();
  }
  Status copy_messages_batch(const std::string&, const std::vector<std::string>&,
                             const std::string&) override {
    return none();
  }
  Status set_flags_batch(const std::string&, const std::vector<std::string>&,
                         const std::vector<std::string>&) override {
    return none();
  }
  Status send_message(const mail::SendRequest&) override { return none(); }
  Status append_message(const std::string&, const std::string&,
                        const std::vector<std::string>&) override {
    return none();
  }
  Result<mail::SavedDraft> save_draft(const mail::SendRequest&,
                                      const std::optional<std::string>&) override {
    return none();
  }
  Result<std::vector<mail::MessageSummary>> search_messages(
      const std::string&, const std::optional<std::string>&,
      const std::optional<std::string>&) override {
    return none();
  }
  Result<std::string> get_attachment(const std::string&, const std::string&,
                                     const std::string&) override {
    return none();
  }
  Status create_mailbox(const std::string&) override { return none(); }
  Status delete_mailbox(const std::string&, bool) override { return none(); }
  Status rename_mailbox(const std::string&, const std::string&) override { return none(); }
  Result<std::string> get_hierarchy_delimiter() override { return none(); }

 private:
  // Unexpected<Error> converts to Status and to each Result type used above, so one helper serves
  // all the return types. The text differs from the DAV fake's, which shows in a failed test which
  // backend was reached.
  static Unexpected<Error> none() { return err("fake mail backend"); }
};

// The calendar and contacts counterpart of FakeMail: it keeps no events or contacts, and its
// operations all return the error from none(). What a test can observe about DAV is therefore how
// the backend was built, through FakeFactories::bases, not what was done with it.
class FakeDav : public dav::DavBackend {
 public:
  Result<std::vector<dav::CalendarInfo>> get_calendars() override { return none(); }
  Result<std::vector<dav::CalendarEvent>> get_events(const std::string&, const std::string&,
                                                     const std::string&) override {
    return none();
  }
  Result<std::string> create_event(const std::string&, dav::CalendarEvent) override {
    return none();
  }
  Status update_event(const std::string&, const std::string&, dav::CalendarEvent) override {
    return none();
  }
  Status delete_event(const std::string&, const std::string&, const dav::EventRemoval&) override {
    return none();
  }
  Result<std::vector<dav::AddressBookInfo>> get_addressbooks() override { return none(); }
  Result<std::vector<dav::Contact>> get_contacts(const std::string&) override { return none(); }
  Result<std::string> create_contact(const std::string&, dav::Contact) override { return none(); }
  Status update_contact(const std::string&, const std::string&, dav::Contact) override {
    return none();
  }
  Status delete_contact(const std::string&, const std::string&,
                        const std::optional<std::string>&) override {
    return none();
  }

 private:
  static Unexpected<Error> none() { return err("fake dav backend"); }
};

// Holds the factories together with the record they write. The DAV lambda captures this, so the
// object must outlive every copy of factories and must not be copied or moved before use: a copy's
// lambda would still write to the original's bases and read the original's http_fails.
struct FakeFactories {
  // Read on each DAV build, so a test can change it between two builds. It has no effect on mail
  // backends.
  bool http_fails = false;
  // One entry per DAV build attempt, in call order and with repeats kept: two builds with the same
  // base leave two equal entries.
  std::vector<std::string> bases;
  app::BackendFactories factories{
      [](const records::AccountConfig&) { return std::make_shared<FakeMail>(); },
      [this](const records::AccountConfig&,
             const std::string& base) -> std::shared_ptr<dav::DavBackend> {
        // Recorded before the failure check, so a refused attempt counts too: with http_fails set,
        // one call returns nullptr and still leaves one entry in bases.
        bases.push_back(base);
        if (http_fails) return nullptr;
        return std::make_shared<FakeDav>();
      }};
};

}  // namespace zelvo::test
