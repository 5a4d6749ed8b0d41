// Reading a vCard (3.0 or 4.0) as a CardDAV server stores it into the contact record.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "records/contact.h"

namespace zelvo::dav {

// The first vCard of the text: UID, FN, N, NICKNAME, ORG, TITLE, NOTE, BDAY, ANNIVERSARY,
// CATEGORIES, EMAIL, TEL, URL, IMPP, ADR, KEY and PHOTO (as a URL or a data URI), grouped ones
// ("item1.EMAIL") as their property, labelled by their group's X-ABLABEL when it has one. Without
// FN the full name is the given and family name; without any name the card gives nothing.
// Without UID the uid is the full name. vcard_raw is the whole text.
std::optional<records::Contact> parse_vcard(std::string_view text,
                                            const std::string& addressbook_id);

// The label of a typed value: the TYPE parameter lower-cased, without blanks ("" when none).
std::string vcard_type_label(const std::map<std::string, std::string>& params);

}  // namespace zelvo::dav
