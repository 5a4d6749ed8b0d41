// Contact changes: a PUT that never overwrites for a new contact, and a PUT or DELETE under
// If-Match of the ETag of the version the page's copy was read from (a copy without one: the
// version last listed, else the one the look-up found for the UID); an update patches that
// version.
#include <fmt/format.h>

#include "base/uuid.h"
#include "dav/addressbook_cache.h"
#include "dav/caldav_adapter.h"
#include "dav/carddav_sync.h"
#include "dav/debug_log.h"
#include "dav/input.h"
#include "dav/text/object_patch.h"
#include "dav/text/vcard_reader.h"
#include "dav/text/vcard_writer.h"
#include "platform/runtime/task_pool.h"

namespace zelvo::dav {

namespace {
constexpr const char* kVCardContentType = "text/vcard; charset=utf-8";
}  // namespace

const char* const kAllContactsQuery =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<CR:addressbook-query xmlns=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">\n"
    "  <prop><getetag/><CR:address-data/></prop>\n"
    "  <CR:filter/>\n"
    "</CR:addressbook-query>";

std::optional<CalDavAdapter::ResourceRef> CalDavAdapter::contact_read(
    const std::string& addressbook_id, const std::string& uid) {
  auto cached = platform::runtime::run_blocking([&]() -> Result<std::optional<CachedContact>> {
    ZELVO_ASSIGN_OR_RETURN(auto db, open_carddav_cache(dav_.account_id));
    return find_cached_contact(db, addressbook_id, uid);
  });
  if (!cached || !*cached) return std::nullopt;
  return ResourceRef{(*cached)->href, (*cached)->etag, (*cached)->vcard};
}

Result<std::string> CalDavAdapter::create_contact(const std::string& addressbook_id,
                                                  records::Contact contact) {
  ZELVO_RETURN_IF_ERROR(check_collection(addressbook_id));
  ZELVO_RETURN_IF_ERROR(normalise_contact_name(contact));
  ZELVO_RETURN_IF_ERROR(ensure_fresh_token(dav_));
  if (contact.uid.empty()) contact.uid = base::new_uuid_v4();
  return put_new("create_contact", addressbook_id, contact.uid, ".vcf", kVCardContentType,
                 build_vcard(contact));
}

Status CalDavAdapter::update_contact(const std::string& addressbook_id, const std::string& uid,
                                     records::Contact contact) {
  ZELVO_RETURN_IF_ERROR(check_collection(addressbook_id));
  ZELVO_RETURN_IF_ERROR(normalise_contact_name(contact));
  contact.uid = uid;
  // The version the page's copy was read from.
  ZELVO_ASSIGN_OR_RETURN(
      const ResourceRef read,
      version_to_change("update_contact", addressbook_id, uid, contact_read(addressbook_id, uid),
                        contact.etag, kAllContactsQuery, "address-data"));
  const records::Contact base = parse_vcard(read.text, addressbook_id).value_or(records::Contact{});
  const std::string text = patch_vcard(read.text, base, contact);
  ZELVO_ASSIGN_OR_RETURN(std::string etag,
                         put_existing("update_contact", uid, read, kVCardContentType, text));
  // The cache holds the version the page now has; without an ETag for it, the next
  // synchronisation brings the row back.
  Status cached = platform::runtime::run_blocking([&]() -> Status {
    ZELVO_ASSIGN_OR_RETURN(auto db, open_carddav_cache(dav_.account_id));
    if (etag.empty()) return forget_cached_contact(db, addressbook_id, read.href);
    return write_cached_contact(db, addressbook_id, CachedContact{uid, read.href, etag, text});
  });
  if (!cached) {
    caldav_debug_log(
        fmt::format("[update_contact] {}: cache not written: {}\n", uid, cached.error()));
  }
  return {};
}

Status CalDavAdapter::delete_contact(const std::string& addressbook_id, const std::string& uid,
                                     const std::optional<std::string>& etag) {
  ZELVO_RETURN_IF_ERROR(check_collection(addressbook_id));
  ZELVO_ASSIGN_OR_RETURN(
      const ResourceRef read,
      version_to_change("delete_contact", addressbook_id, uid, contact_read(addressbook_id, uid),
                        etag, kAllContactsQuery, "address-data"));
  ZELVO_RETURN_IF_ERROR(delete_existing("delete_contact", uid, read));
  Status cached = platform::runtime::run_blocking([&]() -> Status {
    ZELVO_ASSIGN_OR_RETURN(auto db, open_carddav_cache(dav_.account_id));
    return forget_cached_contact(db, addressbook_id, read.href);
  });
  if (!cached) {
    caldav_debug_log(
        fmt::format("[delete_contact] {}: cache not written: {}\n", uid, cached.error()));
  }
  return {};
}

}  // namespace zelvo::dav
