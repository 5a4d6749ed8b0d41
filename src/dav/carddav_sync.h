// Contact synchronisation: the requests and answers that keep the address-book cache in step
// with a CardDAV server (sync-collection of RFC 6578, addressbook-multiget and addressbook-query
// of RFC 6352).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "records/contact.h"

namespace zelvo::dav {

// The addressbook-query for every contact, used by the UID look-up before a change.
extern const char* const kAllContactsQuery;
// The full listing: contacts with a UID, and the PROPFIND asked when that gives nothing.
extern const char* const kFullListingQuery;
extern const char* const kFullListingPropfind;
// The depth-0 PROPFIND of the collection's current sync token (RFC 6578 section 4).
extern const char* const kSyncTokenQuery;

// The sync-collection without a token asking for every member with its address data.
extern const char* const kSyncListingQuery;

// The sync-collection asking for the changes since `token`.
std::string sync_collection_query(std::string_view token);

// The addressbook-multiget of these hrefs (as the server wrote them).
std::string multiget_query(const std::vector<std::string>& hrefs);

// How many members one addressbook-multiget asks for: a server bounds the size of a request body
// and the time it spends on one answer, so a large change set goes in several.
inline constexpr size_t kMultigetChunk = 100;

// One contact of a multistatus answer.
struct ParsedContact {
  records::Contact contact;
  std::string etag;  // as the server gave it
  std::string href;  // resolved against the request URL
};

// The contacts of responses with 2xx address data that reads as a vCard, in document order;
// hrefs resolved against `request_url`. An error when the answer is no multistatus.
Result<std::vector<ParsedContact>> parse_contact_multistatus(const std::string& request_url,
                                                             std::string_view body,
                                                             const std::string& addressbook_id);

// What a sync-collection answer says changed.
struct SyncChanges {
  std::string token;                   // the new sync token
  std::vector<std::string> removed;    // resolved hrefs whose response says 404 or 410
  std::vector<std::string> changed;    // resolved hrefs of new or changed members
  std::vector<std::string> raw_hrefs;  // the changed hrefs as the server wrote them
};

// The changes of a sync-collection answer from `request_url`. A member is removed only when its
// response's own status (not a property's) is 404 or 410. Error "server did not return new
// sync-token" when the answer has no non-empty token.
Result<SyncChanges> parse_sync_changes(std::string_view body, const std::string& request_url);

// What a sync-collection without a token answered: the token, the contacts whose address data
// came with it, and the members it named without any (as the server wrote their hrefs).
struct SyncListing {
  std::string token;
  std::vector<ParsedContact> contacts;
  std::vector<std::string> without_data;
};

// The listing of a sync-collection answer from `request_url`: members whose address data reads as
// no vCard are left out, removed members (404 or 410) and the collection itself are skipped. Error
// "server did not return new sync-token" when the answer has no non-empty token.
Result<SyncListing> parse_sync_listing(std::string_view body, const std::string& request_url,
                                       const std::string& addressbook_id);

}  // namespace zelvo::dav
