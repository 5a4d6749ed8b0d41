// The address-book cache: in the account's cache database (<cache dir>/<account id>.db, shared
// with the mail cache), the vCard, resource URL and ETag of every contact of each address book the
// page has listed, and per address book the sync token of the state those rows reflect. Every
// change of the rows and the token is one transaction, so the token never describes rows that
// were not written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "platform/sqlite/sqlite_db.h"

namespace zelvo::dav {

struct CachedContact {
  std::string uid;
  std::string href;  // absolute URL of the vCard resource
  std::string etag;  // as the server gave it; may be empty
  std::string vcard;

  bool operator==(const CachedContact&) const = default;
};

struct AddressBookState {
  std::string sync_token;
  std::string ctag;       // always written empty
  std::string last_sync;  // UTC "YYYY-MM-DD HH:MM:SS"
};

// Opens (creating) the account's cache database with its address-book tables, in write-ahead
// logging mode. Error "cache open failed" when the account id is not a UUID or the directory,
// file or tables cannot be made.
Result<platform::sqlite::Database> open_carddav_cache(const std::string& account_id);

// The address book's state row, nothing when it has none; an error when it cannot be read.
Result<std::optional<AddressBookState>> read_addressbook_state(platform::sqlite::Database& db,
                                                               const std::string& addressbook_id);

// The cached contacts of the address book; an error when they cannot be read.
Result<std::vector<CachedContact>> list_cached_contacts(platform::sqlite::Database& db,
                                                        const std::string& addressbook_id);

// Replaces the address book's rows by `entries` and its state by `sync_token` (no state row when
// the token is empty). All or nothing.
Status reset_addressbook(platform::sqlite::Database& db, const std::string& addressbook_id,
                         const std::vector<CachedContact>& entries, const std::string& sync_token);

// Removes the rows of `removed_hrefs`, writes `entries` (a later entry of the same uid wins) and
// stores the new token. All or nothing.
Status apply_addressbook_delta(platform::sqlite::Database& db, const std::string& addressbook_id,
                               const std::vector<std::string>& removed_hrefs,
                               const std::vector<CachedContact>& entries,
                               const std::string& sync_token);

// The cached contact of that UID: the version the last listing gave the page.
Result<std::optional<CachedContact>> find_cached_contact(platform::sqlite::Database& db,
                                                         const std::string& addressbook_id,
                                                         const std::string& uid);

// Replaces the row of the contact's resource by this version (after a change we made).
Status write_cached_contact(platform::sqlite::Database& db, const std::string& addressbook_id,
                            const CachedContact& entry);

// Removes the row of that resource; the next synchronisation lists it again if it exists.
Status forget_cached_contact(platform::sqlite::Database& db, const std::string& addressbook_id,
                             const std::string& href);

}  // namespace zelvo::dav
