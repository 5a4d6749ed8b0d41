#include "dav/carddav_sync.h"

#include <fmt/format.h>

#include "dav/addressbook_cache.h"
#include "dav/caldav_adapter.h"
#include "dav/debug_log.h"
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
    "<sync-collection xmlns=\"DAV:\">\n"
    "  <sync-token/>\n"
    "  <sync-level>1</sync-level>\n"
    "  <prop><getetag/></prop>\n"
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

std::vector<ParsedContact> parse_contact_multistatus(const std::string& request_url,
                                                     std::string_view body,
                                                     const std::string& addressbook_id) {
  std::vector<ParsedContact> entries;
  for (const std::string& response : find_all_tags(body, "response")) {
    auto href = find_tag(response, "href");
    if (!href) continue;
    auto prop = ok_propstat_prop(response);
    if (!prop) continue;
    auto data = find_tag(*prop, "address-data");
    if (!data) continue;
    const std::string decoded = xml_text(*data);
    const std::string_view vcard = trim_white_space(decoded);
    if (vcard.empty()) continue;
    auto contact = parse_vcard(vcard, addressbook_id);
    if (!contact) continue;
    ParsedContact entry;
    entry.contact = *std::move(contact);
    if (auto etag = find_tag(*prop, "getetag")) entry.etag = etag_text(*etag);
    entry.href = resolve_href(request_url, href_text(*href));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string sync_token_of(std::string_view body) {
  auto token = find_tag(body, "sync-token");
  if (!token) return "";
  return std::string(trim_white_space(xml_text(*token)));
}

Result<SyncChanges> parse_sync_changes(std::string_view body, const std::string& request_url) {
  SyncChanges changes;
  changes.token = sync_token_of(body);
  if (changes.token.empty()) return err("server did not return new sync-token");
  for (const std::string& response : find_all_tags(body, "response")) {
    auto href = find_tag(response, "href");
    if (!href) continue;
    const std::string raw = href_text(*href);
    std::string resolved = resolve_href(request_url, raw);
    const std::string own_status =
        find_tag(without_elements(response, "propstat"), "status").value_or("");
    if (own_status.find("404") != std::string::npos ||
        own_status.find("410") != std::string::npos) {
      changes.removed.push_back(std::move(resolved));
      continue;
    }
    changes.changed.push_back(std::move(resolved));
    changes.raw_hrefs.push_back(raw);
  }
  return changes;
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

  std::vector<ParsedContact> fetched;
  if (!changes.changed.empty()) {
    ZELVO_ASSIGN_OR_RETURN(
        std::string multiget,
        dav_report(dav_, addressbook_id, multiget_query(changes.raw_hrefs), "1"));
    fetched = parse_contact_multistatus(addressbook_id, multiget, addressbook_id);
  }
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
      contacts.push_back(*std::move(contact));
    }
  }
  return contacts;
}

Result<std::string> CalDavAdapter::fetch_sync_token(const std::string& addressbook_id) {
  ZELVO_ASSIGN_OR_RETURN(std::string body, dav_report(dav_, addressbook_id, kSyncTokenQuery, "1"));
  std::string token = sync_token_of(body);
  caldav_debug_log(
      fmt::format("[fetch_sync_token] {} → token len={}\n", addressbook_id, token.size()));
  return token;
}

Result<std::vector<records::Contact>> CalDavAdapter::sync_contacts_full(
    const std::string& addressbook_id) {
  // The token is taken before the listing: a change made in between is then listed already and
  // also reported by the next incremental run, instead of being missed by both.
  auto token = fetch_sync_token(addressbook_id);
  ZELVO_ASSIGN_OR_RETURN(std::string body,
                         dav_report(dav_, addressbook_id, kFullListingQuery, "1"));
  auto entries = parse_contact_multistatus(addressbook_id, body, addressbook_id);
  if (entries.empty()) {
    ZELVO_ASSIGN_OR_RETURN(std::string listed,
                           dav_propfind(dav_, addressbook_id, kFullListingPropfind, "1"));
    entries = parse_contact_multistatus(addressbook_id, listed, addressbook_id);
  }
  const std::string stored_token = token ? *token : "";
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
