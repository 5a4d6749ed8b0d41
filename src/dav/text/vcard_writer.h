// Writing one contact as a vCard 3.0 (RFC 2426), the body uploaded to a CardDAV server.
#pragma once

#include <string>

#include "records/contact.h"

namespace zelvo::dav {

// The vCard built from the record's fields (addressbook_id and vcard_raw are not used): UID, FN,
// N, NICKNAME, ORG, TITLE, NOTE, BDAY, ANNIVERSARY, CATEGORIES, EMAIL, TEL, URL, IMPP, ADR, KEY
// and PHOTO, text values escaped, labels as upper-cased TYPE parameters, each line folded at 75
// octets and ended by CR LF.
std::string build_vcard(const records::Contact& contact);

}  // namespace zelvo::dav
