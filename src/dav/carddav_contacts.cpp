// Contact changes: a PUT that never overwrites for a new contact, and a PUT or DELETE under
// If-Match of the ETag that the look-up found for the UID.
#include <fmt/format.h>

#include "base/uuid.h"
#include "dav/caldav_adapter.h"
#include "dav/carddav_sync.h"
#include "dav/text/vcard_writer.h"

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

Result<std::string> CalDavAdapter::create_contact(const std::string& addressbook_id,
                                                  records::Contact contact) {
  ZELVO_RETURN_IF_ERROR(check_collection(addressbook_id));
  ZELVO_RETURN_IF_ERROR(ensure_fresh_token(dav_));
  if (contact.uid.empty()) contact.uid = base::new_uuid_v4();
  return put_new("create_contact", addressbook_id, contact.uid, ".vcf", kVCardContentType,
                 build_vcard(contact));
}

Status CalDavAdapter::update_contact(const std::string& addressbook_id, const std::string& uid,
                                     records::Contact contact) {
  ZELVO_RETURN_IF_ERROR(check_collection(addressbook_id));
  ZELVO_ASSIGN_OR_RETURN(auto found,
                         find_by_uid(addressbook_id, uid, kAllContactsQuery, "address-data"));
  if (!found) {
    return err(fmt::format("update_contact: UID {} not found in {}", uid, addressbook_id));
  }
  contact.uid = uid;
  return put_existing("update_contact", *found, kVCardContentType, build_vcard(contact));
}

Status CalDavAdapter::delete_contact(const std::string& addressbook_id, const std::string& uid) {
  ZELVO_RETURN_IF_ERROR(check_collection(addressbook_id));
  ZELVO_ASSIGN_OR_RETURN(auto found,
                         find_by_uid(addressbook_id, uid, kAllContactsQuery, "address-data"));
  if (!found) {
    return err(fmt::format("delete_contact: UID {} not found in {}", uid, addressbook_id));
  }
  return delete_existing("delete_contact", *found);
}

}  // namespace zelvo::dav
