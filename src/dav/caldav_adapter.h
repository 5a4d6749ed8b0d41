// The CalDAV and CardDAV client of one account. One object serves both sides of the account (the
// registry hands it out as the calendar backend when the account has a CalDAV URL and as the
// contacts backend when it has a CardDAV URL), so both share the HTTP client with its connections,
// the OAuth token state and the discovered home collections.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dav/backends.h"
#include "dav/carddav_sync.h"
#include "dav/request.h"
#include "dav/text/ical_recurrence.h"
#include "records/account_config.h"

namespace zelvo::dav {

class CalDavAdapter final : public DavBackend {
 public:
  // `base_url` is the account's caldav_url, else its carddav_url. The refresher and persister are
  // the OAuth refresh grant and the write to accounts.db unless a test gives its own.
  CalDavAdapter(const records::AccountConfig& config, std::string base_url,
                std::shared_ptr<platform::http::Client> client, dav::TokenRefresher refresh,
                TokenPersister persist);

  Result<std::vector<CalendarInfo>> get_calendars() override;
  Result<std::vector<CalendarEvent>> get_events(const std::string& calendar_id,
                                                const std::string& from,
                                                const std::string& to) override;
  Result<std::string> create_event(const std::string& calendar_id, CalendarEvent event) override;
  Status update_event(const std::string& calendar_id, const std::string& uid,
                      CalendarEvent event) override;
  Status delete_event(const std::string& calendar_id, const std::string& uid,
                      const EventRemoval& removal) override;

  Result<std::vector<AddressBookInfo>> get_addressbooks() override;
  Result<std::vector<Contact>> get_contacts(const std::string& addressbook_id) override;
  Result<std::string> create_contact(const std::string& addressbook_id, Contact contact) override;
  Status update_contact(const std::string& addressbook_id, const std::string& uid,
                        Contact contact) override;
  Status delete_contact(const std::string& addressbook_id, const std::string& uid,
                        const std::optional<std::string>& etag) override;

  // The home collection of the calendars and of the address books, found from the account's URL
  // (RFC 6764: the server root through /.well-known, a principal, a home set or a collection)
  // by way of current-user-principal and the home-set property. The first success is kept for
  // the registration; a failure (server down, credentials refused, no WebDAV answer) is the
  // error of this call, and the next call asks again. Concurrent first callers wait for one.
  Result<std::string> calendar_home();
  Result<std::string> addressbook_home();

  // Whether the account's credentials may go to this URL: it is on one of the account's DAV
  // origins (its CalDAV and CardDAV URLs and the home collections its server named), or it is a
  // collection that its server listed.
  bool sends_credentials_to(std::string_view url) const;

  // The token values after a refresh, once, for the running account's record.
  std::optional<DavTokenValues> take_refreshed_tokens() { return dav_.tokens->take_refreshed(); }

  const std::string& account_id() const { return dav_.account_id; }
  const DavConnection& connection() const { return dav_; }

 private:
  struct ResourceRef {
    std::string href;
    std::string etag;  // as the server gave it; empty when it gave none
    std::string text;  // the stored calendar object or vCard
  };

  // An event as the last listing gave it to the page: where it is stored, the ETag and text of
  // that version, and the occurrences listed.
  struct ReadEvent {
    ResourceRef resource;
    std::vector<Occurrence> occurrences;
  };

  // The error for a collection URL that the account's credentials may not go to, if any.
  Status check_collection(const std::string& url) const;
  void allow_origin_of(const std::string& url);
  void remember_listed(const std::string& url);
  // Finds the resource of a calendar or address book whose data carries the UID.
  Result<std::optional<ResourceRef>> find_by_uid(const std::string& collection,
                                                 const std::string& uid, const char* query,
                                                 const char* data_element);
  // The version a change is made to: the one read (`read`, the last listing's) when the page's
  // copy names no other ETag, else the server's current one when it is the copy's version. Errors:
  // "{operation}: UID {} not found in {}", and the conflict of the operation when the server
  // holds another version than the copy's.
  Result<ResourceRef> version_to_change(const char* operation, const std::string& collection,
                                        const std::string& uid, std::optional<ResourceRef> read,
                                        const std::optional<std::string>& etag, const char* query,
                                        const char* data_element);
  Result<std::string> put_new(const char* operation, const std::string& collection,
                              const std::string& uid, const char* extension,
                              const char* content_type, const std::string& body);
  // The PUT or DELETE under If-Match of the ETag read; 412 is the conflict error of the operation.
  // The reply's ETag, when the server gave one.
  Result<std::string> put_existing(const char* operation, const std::string& uid,
                                   const ResourceRef& resource, const char* content_type,
                                   const std::string& body);
  Status delete_existing(const char* operation, const std::string& uid,
                         const ResourceRef& resource);

  Result<std::string> discover_home(const std::string& start, std::string_view home_ns,
                                    const char* home_property);
  Result<DavAnswer> home_set_answer(const std::string& url);

  void remember_events(const std::string& calendar_id, std::map<std::string, ReadEvent> read);
  std::optional<ReadEvent> event_read(const std::string& calendar_id, const std::string& uid);
  void forget_event(const std::string& calendar_id, const std::string& uid);

  // Contact synchronisation with the address-book cache.
  Result<std::vector<Contact>> sync_contacts_incremental(const std::string& addressbook_id);
  Result<std::vector<Contact>> sync_contacts_full(const std::string& addressbook_id);
  Result<std::string> fetch_sync_token(const std::string& addressbook_id);
  // The contacts of an address book listed in full: one sync-collection with the address data,
  // else a query with a filter, else one without, else sync-collection and multiget; with the
  // answer's token when it gave one.
  Result<std::vector<ParsedContact>> list_all_contacts(const std::string& addressbook_id,
                                                       std::string& token);
  // The full listing by one sync-collection asking for the address data, so that the token and
  // the contacts are of the same state; members answered without it are fetched by multiget.
  Result<std::vector<ParsedContact>> list_by_sync_collection(const std::string& addressbook_id,
                                                             std::string& token);
  // The members named by these hrefs (as the server wrote them), fetched with addressbook-multiget
  // in chunks of kMultigetChunk.
  Result<std::vector<ParsedContact>> fetch_changed_contacts(const std::string& addressbook_id,
                                                            const std::vector<std::string>& hrefs);
  // The contact's stored version as the last listing read it (from the address-book cache).
  std::optional<ResourceRef> contact_read(const std::string& addressbook_id,
                                          const std::string& uid);

  DavConnection dav_;
  std::string base_url_;
  std::optional<std::string> caldav_url_;
  std::optional<std::string> carddav_url_;

  std::mutex discovery_mutex_;  // held while a discovery runs
  std::optional<std::string> calendar_home_;
  std::optional<std::string> addressbook_home_;

  std::mutex read_mutex_;
  std::map<std::pair<std::string, std::string>, ReadEvent> events_read_;  // (calendar, uid)

  mutable std::mutex scope_mutex_;
  std::set<std::string> origins_;
  std::set<std::string> listed_;
};

// The registry's factory: the adapter with an HTTP client of its own and the production token
// refresh and persistence; null when the client cannot be built.
std::shared_ptr<DavBackend> make_caldav_adapter(const records::AccountConfig& config,
                                                const std::string& base_url);

}  // namespace zelvo::dav
