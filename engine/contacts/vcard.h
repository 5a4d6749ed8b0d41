// Contact cards in the server's XML vCard form (vCard with FN, N, EMAIL, TEL, ADR, ORG, ...) and
// the Contact record the page edits.
#pragma once

#include <string>
#include <vector>

#include "engine/utils/element.h"
#include "engine/utils/json.h"

namespace zelvo::engine::contacts {

// The Contact record (13 fields) of a vCard element.
Json contact_from_vcard(const Element& vcard);
// The Contact record of a directory or search entry without a vCard (cn, mail, telephoneNumber,
// o, title).
Json contact_from_entry(const Element& entry);

// The vCard's child elements for the fields present in `contact`, in the card's order.
Result<std::vector<Element>> vcard_children(const Json& contact);
// A whole vCard element.
Result<Element> build_vcard(const Json& contact);
// Replaces in `vcard` the elements of the fields present in `contact`; the others stay.
Result<Element> update_vcard(Element vcard, const Json& contact);

// "Name <address>" for every member of a group element.
std::vector<std::string> group_members(const Element& element);

// Every entry of a contact folder listing: {uid, name, email, phone, organization, favorite,
// isGroup, firstName, lastName}.
Json contact_entries(const std::vector<Element>& answer);

}  // namespace zelvo::engine::contacts
