#include "dav/carddav_sync.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "dav/addressbook_cache.h"
#include "dav/caldav_adapter.h"
#include "dav/debug_log.h"
#include "dav/multistatus.h"
#include "dav/text/content_line.h"
#include "dav/text/vcard_reader.h"
#include "dav/url.h"
#include "dav/xml.h"
#include "platform/runtime/task_pool.h"

namespace zelvo::dav {

using platform::runtime::run_blocking;

const char* const kFullListingQuery =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<CR:addressbook-query xmlns=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">\n"
    "  <prop>\n"
    "    <getetag/>\n"
    "    <CR:address-data/>\n"
    "  </prop>\n"
    "  <CR:filter>\n"
    "    <CR:prop-filter name=\"UID\"/>\n"
    "  </CR:filter>\n"
    "</CR:addressbook-query>";

const char* const kFullListingPropfind =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<propfind xmlns=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">\n"
    "  <prop>\n"
    "    <getetag/>\n"
    "    <CR:address-data/>\n"
    "  </prop>\n"
    "</propfind>";

const char* const kSyncTokenQuery =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<propfind xmlns=\"DAV:\">\n"
    "  <prop><sync-token/></prop>\n"
    "</propfind>";

const char* const kSyncListingQuery =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<sync-collection xmlns=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">\n"
    "  <sync-token/>\n"
    "  <sync-level>1</sync-level>\n"
    "  <prop><getetag/><CR:address-data/></prop>\n"
    "</sync-collection>";

std::string sync_collection_query(std::string_view token) {
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<sync-collection xmlns=\"DAV:\">\n"
      "  <sync-token>{}</sync-token>\n"
      "  <sync-level>1</sync-level>\n"
      "  <prop><getetag/></prop>\n"
      "</sync-collection>",
      xml_escape(token));
}

std::string multiget_query(const std::vector<std::string>& hrefs) {
  std::string list;
  for (const std::string& href : hrefs) list += fmt::format("<href>{}</href>", xml_escape(href));
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<CR:addressbook-multiget xmlns=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">\n"
      "  <prop>\n"
      "    <getetag/>\n"
      "    <CR:address-data/>\n"
      "  </prop>\n"
      "  {}\n"
      "</CR:addressbook-multiget>",
      list);
}

Result<std::vector<ParsedContact>> parse_contact_multistatus(const std::string& request_url,
                                                             std::string_view body,
                                                             const std::string& addressbook_id) {
  ZELVO_ASSIGN_OR_RETURN(Multistatus answer, parse_multistatus(body));
  std::vector<ParsedContact> entries;
  for (const DavResponse& response : answer.responses) {
    if (response.href.empty()) continue;
    const std::string vcard = response.prop_text(kCardDavNs, "address-data");
    if (vcard.empty()) continue;
    auto contact = parse_vcard(vcard, addressbook_id);
    if (!contact) continue;
    ParsedContact entry;
    entry.contact = *std::move(contact);
    entry.etag = response.prop_text(kDavNs, "getetag");
    entry.contact.etag = entry.etag;
    entry.href = resolve_href(request_url, response.href);
    entries.push_back(std::move(entry));
  }
  return entries;
}

Result<SyncChanges> parse_sync_changes(std::string_view body, const std::string& request_url) {
  ZELVO_ASSIGN_OR_RETURN(Multistatus answer, parse_multistatus(body));
  SyncChanges changes;
  changes.token = answer.sync_token;
  if (changes.token.empty()) return err("server did not return new sync-token");
  for (const DavResponse& response : answer.responses) {
    if (response.href.empty()) continue;
    std::string resolved = resolve_href(request_url, response.href);
    if (response.status == 404 || response.status == 410) {
      changes.removed.push_back(std::move(resolved));
      continue;
    }
    changes.changed.push_back(std::move(resolved));
    changes.raw_hrefs.push_back(response.href);
  }
  return changes;
}

Result<SyncListing> parse_sync_listing(std::string_view body, const std::string& request_url,
                                       const std::string& addressbook_id) {
  ZELVO_ASSIGN_OR_RETURN(Multistatus answer, parse_multistatus(body));
  SyncListing listing;
  listing.token = answer.sync_token;
  if (listing.token.empty()) return err("server did not return new sync-token");
  for (const DavResponse& response : answer.responses) {
    if (response.href.empty() || response.status == 404 || response.status == 410) continue;
    std::string resolved = resolve_href(request_url, response.href);
    if (resolved == request_url) continue;
    const std::string vcard = response.prop_text(kCardDavNs, "address-data");
    if (vcard.empty()) {
      listing.without_data.push_back(response.href);
      continue;
    }
    auto contact = parse_vcard(vcard, addressbook_id);
    if (!contact) continue;
    ParsedContact entry;
    entry.contact = *std::move(contact);
    entry.etag = response.prop_text(kDavNs, "getetag");
    entry.contact.etag = entry.etag;
    entry.href = std::move(resolved);
    listing.contacts.push_back(std::move(entry));
  }
  return listing;
}

namespace {

CachedContact cached(const ParsedContact& entry) {
  return CachedContact{entry.contact.uid, entry.href, entry.etag, entry.contact.vcard_raw};
}

std::vector<CachedContact> cached_all(const std::vector<ParsedContact>& entries) {
  std::vector<CachedContact> rows;
  rows.reserve(entries.size());
  for (const auto& entry : entries) rows.push_back(cached(entry));
  return rows;
}

}  // namespace

Result<std::vector<records::Contact>> CalDavAdapter::get_contacts(
    const std::string& addressbook_id) {
  ZELVO_RETURN_IF_ERROR(check_collection(addressbook_id));
  auto incremental = sync_contacts_incremental(addressbook_id);
  if (incremental) return incremental;
  caldav_debug_log(
      fmt::format("[get_contacts] incremental sync failed for {} ({}); falling back to full\n",
                  addressbook_id, incremental.error()));
  return sync_contacts_full(addressbook_id);
}

Result<std::vector<records::Contact>> CalDavAdapter::sync_contacts_incremental(
    const std::string& addressbook_id) {
  ZELVO_ASSIGN_OR_RETURN(auto state, run_blocking([&]() -> Result<std::optional<AddressBookState>> {
                           ZELVO_ASSIGN_OR_RETURN(auto db, open_carddav_cache(dav_.account_id));
                           return read_addressbook_state(db, addressbook_id);
                         }));
  const std::string stored = state ? state->sync_token : "";
  if (stored.empty()) return err("no prior sync-token");
  ZELVO_ASSIGN_OR_RETURN(std::string body,
                         dav_report(dav_, addressbook_id, sync_collection_query(stored), "1"));
  ZELVO_ASSIGN_OR_RETURN(SyncChanges changes, parse_sync_changes(body, addressbook_id));
  caldav_debug_log(fmt::format("[sync_contacts_incremental] {} → new_token len={} (was len={})\n",
                               addressbook_id, changes.token.size(), stored.size()));

  ZELVO_ASSIGN_OR_RETURN(std::vector<ParsedContact> fetched,
                         fetch_changed_contacts(addressbook_id, changes.raw_hrefs));
  // Every changed member loses its old row: the multiget's answer writes the new one, and a
  // member it did not return is dropped rather than kept stale.
  std::vector<std::string> removed = std::move(changes.removed);
  removed.insert(removed.end(), changes.changed.begin(), changes.changed.end());
  const std::vector<CachedContact> rows = cached_all(fetched);

  ZELVO_ASSIGN_OR_RETURN(
      auto cached_rows, run_blocking([&]() -> Result<std::vector<CachedContact>> {
        ZELVO_ASSIGN_OR_RETURN(auto db, open_carddav_cache(dav_.account_id));
        ZELVO_RETURN_IF_ERROR(
            apply_addressbook_delta(db, addressbook_id, removed, rows, changes.token));
        return list_cached_contacts(db, addressbook_id);
      }));
  std::vector<records::Contact> contacts;
  contacts.reserve(cached_rows.size());
  for (const CachedContact& row : cached_rows) {
    if (auto contact = parse_vcard(row.vcard, addressbook_id)) {
      contact->etag = row.etag;
      contacts.push_back(*std::move(contact));
    }
  }
  return contacts;
}

Result<std::string> CalDavAdapter::fetch_sync_token(const std::string& addressbook_id) {
  ZELVO_ASSIGN_OR_RETURN(std::string body,
                         dav_propfind(dav_, addressbook_id, kSyncTokenQuery, "0"));
  ZELVO_ASSIGN_OR_RETURN(Multistatus answer, parse_multistatus(body));
  std::string token;
  for (const DavResponse& response : answer.responses) {
    token = response.prop_text(kDavNs, "sync-token");
    if (!token.empty()) break;
  }
  caldav_debug_log(
      fmt::format("[fetch_sync_token] {} → token len={}\n", addressbook_id, token.size()));
  return token;
}

Result<std::vector<ParsedContact>> CalDavAdapter::list_all_contacts(
    const std::string& addressbook_id, std::string& token) {
  auto synced = list_by_sync_collection(addressbook_id, token);
  if (synced) return synced;
  caldav_debug_log(fmt::format("[sync_contacts_full] {}: {}; listing by query\n", addressbook_id,
                               synced.error()));
  auto parse = [&](const std::string& body) {
    return parse_contact_multistatus(addressbook_id, body, addressbook_id);
  };
  // The token is taken before the listing: a change made in between is then listed already and
  // also reported by the next incremental run, instead of being missed by both.
  auto current = fetch_sync_token(addressbook_id);
  token = current ? *current : "";
  auto filtered = dav_report(dav_, addressbook_id, kFullListingQuery, "1");
  if (filtered) {
    ZELVO_ASSIGN_OR_RETURN(auto entries, parse(*filtered));
    if (!entries.empty()) return entries;
    ZELVO_ASSIGN_OR_RETURN(std::string listed,
                           dav_propfind(dav_, addressbook_id, kFullListingPropfind, "1"));
    return parse(listed);
  }
  // A server that refuses the filter: every contact without one, else the members that
  // sync-collection names, fetched with one multiget.
  caldav_debug_log(fmt::format("[sync_contacts_full] {}: {}; listing without a filter\n",
                               addressbook_id, filtered.error()));
  if (auto unfiltered = dav_report(dav_, addressbook_id, kAllContactsQuery, "1")) {
    return parse(*unfiltered);
  }
  auto members = dav_report(dav_, addressbook_id, sync_collection_query(""), "1");
  if (!members) return std::move(filtered).take_error();
  ZELVO_ASSIGN_OR_RETURN(SyncChanges all, parse_sync_changes(*members, addressbook_id));
  token = all.token;
  return fetch_changed_contacts(addressbook_id, all.raw_hrefs);
}

Result<std::vector<ParsedContact>> CalDavAdapter::list_by_sync_collection(
    const std::string& addressbook_id, std::string& token) {
  ZELVO_ASSIGN_OR_RETURN(std::string body,
                         dav_report(dav_, addressbook_id, kSyncListingQuery, "1"));
  ZELVO_ASSIGN_OR_RETURN(SyncListing listing,
                         parse_sync_listing(body, addressbook_id, addressbook_id));
  if (!listing.without_data.empty()) {
    ZELVO_ASSIGN_OR_RETURN(auto fetched,
                           fetch_changed_contacts(addressbook_id, listing.without_data));
    listing.contacts.insert(listing.contacts.end(), std::make_move_iterator(fetched.begin()),
                            std::make_move_iterator(fetched.end()));
  }
  caldav_debug_log(fmt::format("[sync_contacts_full] {} → token len={}\n", addressbook_id,
                               listing.token.size()));
  token = std::move(listing.token);
  return std::move(listing.contacts);
}

Result<std::vector<ParsedContact>> CalDavAdapter::fetch_changed_contacts(
    const std::string& addressbook_id, const std::vector<std::string>& hrefs) {
  std::vector<ParsedContact> fetched;
  for (size_t at = 0; at < hrefs.size(); at += kMultigetChunk) {
    const std::vector<std::string> chunk(
        hrefs.begin() + static_cast<std::ptrdiff_t>(at),
        hrefs.begin() + static_cast<std::ptrdiff_t>(std::min(hrefs.size(), at + kMultigetChunk)));
    ZELVO_ASSIGN_OR_RETURN(std::string body,
                           dav_report(dav_, addressbook_id, multiget_query(chunk), "1"));
    ZELVO_ASSIGN_OR_RETURN(auto entries,
                           parse_contact_multistatus(addressbook_id, body, addressbook_id));
    fetched.insert(fetched.end(), std::make_move_iterator(entries.begin()),
                   std::make_move_iterator(entries.end()));
  }
  return fetched;
}

Result<std::vector<records::Contact>> CalDavAdapter::sync_contacts_full(
    const std::string& addressbook_id) {
  std::string stored_token;
  ZELVO_ASSIGN_OR_RETURN(std::vector<ParsedContact> entries,
                         list_all_contacts(addressbook_id, stored_token));
  const std::vector<CachedContact> rows = cached_all(entries);
  Status written = run_blocking([&]() -> Status {
    ZELVO_ASSIGN_OR_RETURN(auto db, open_carddav_cache(dav_.account_id));
    return reset_addressbook(db, addressbook_id, rows, stored_token);
  });
  if (!written) {
    caldav_debug_log(fmt::format("[sync_contacts_full] {}: cache not written: {}\n", addressbook_id,
                                 written.error()));
  }
  std::vector<records::Contact> contacts;
  contacts.reserve(entries.size());
  for (auto& entry : entries) contacts.push_back(std::move(entry.contact));
  return contacts;
}

}  // namespace zelvo::dav
