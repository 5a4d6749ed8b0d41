/*
 * Checks the conversion of contacts from and to JSON values, in the same style as a record
 * comparison: a minimal contact for defaults, a filled one for the round trip, and single changes
 * for the error texts. Labelled values such as emails and phones share one shape, label and value,
 * while postal addresses have six named parts. The last test calls the two list writers directly.
 */
#include "records/contact.h"

#include <gtest/gtest.h>

#include <string>

#include "records/json_writer.h"

namespace zelvo::records {
namespace {

using nlohmann::json;

// The 12 keys without a default; the other 13 of the 25 may be missing. Empty texts and lists are
// enough, since presence is what is required.
json required_contact() {
  return json::parse(R"({"uid":"c1","addressbook_id":"https://dav/book/","full_name":"Ann Lee",
    "first_name":"Ann","last_name":"Lee","emails":[{"label":"work","value":"ann@x"}],
    "phones":[],"organization":"","title":"","addresses":[],"notes":"","vcard_raw":""})");
}

TEST(Contact, RequiredKeysOnlyReadWithDefaultsAndWriteAll25Keys) {
  auto read = contact_from_value(required_contact());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->nickname, "");
  EXPECT_TRUE(read->urls.empty());
  EXPECT_EQ(read->birthday, std::nullopt);
  json written = contact_to_value(*read);
  EXPECT_EQ(written.size(), 25u);
  // Missing texts are written as empty strings and missing lists as empty arrays. Just birthday,
  // anniversary and etag become null.
  EXPECT_EQ(dump_compact(written),
            R"({"addressbook_id":"https://dav/book/","addresses":[],"anniversary":null,)"
            R"("birthday":null,"categories":[],"department":"",)"
            R"("emails":[{"label":"work","value":"ann@x"}],"etag":null,"first_name":"Ann",)"
            R"("full_name":"Ann Lee","impps":[],"last_name":"Lee","middle_name":"",)"
            R"("name_prefix":"","name_suffix":"","nickname":"","notes":"","organization":"",)"
            R"("phones":[],"photo":"","title":"","uid":"c1","urls":[],"vcard_raw":"",)"
            R"("x509_base64":""})");
}

// Fills each field except etag, which makes the trip as none. The values differ from one another,
// so two fields swapped in the reader or the writer would show up in a comparison.
TEST(Contact, FullContactRoundTrips) {
  Contact c;
  c.uid = "c2";
  c.addressbook_id = "b";
  c.full_name = "Dr. Ann M. Lee Jr.";
  c.first_name = "Ann";
  c.last_name = "Lee";
  c.middle_name = "M.";
  c.name_prefix = "Dr.";
  c.name_suffix = "Jr.";
  c.nickname = "Annie";
  c.emails = {{"work", "ann@x"}, {"home", "ann@y"}};
  c.phones = {{"cell", "+1 555"}};
  c.urls = {{"", "https://ann.example"}};
  c.impps = {{"xmpp", "xmpp:ann@x"}};
  c.organization = "Org";
  c.department = "R&D";
  c.title = "Lead";
  // Filled by position: label, street, city, region, postal code, country. The check of the
  // written address below ties each place to its key.
  c.addresses = {{"home", "1 Main St", "Town", "State", "12345", "Country"}};
  c.birthday = "1990-01-02";
  c.anniversary = "2015-06-07";
  c.notes = "line1\nline2";
  c.categories = {"friends", "work"};
  c.x509_base64 = "MIIB";
  c.photo = "data:image/png;base64,iVBOR";
  c.vcard_raw = "BEGIN:VCARD\r\nEND:VCARD\r\n";
  json written = contact_to_value(c);
  EXPECT_EQ(written["addresses"][0],
            json::parse(R"({"label":"home","street":"1 Main St","city":"Town","region":"State",
                            "postal_code":"12345","country":"Country"})"));
  auto read = contact_from_value(written);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, c);
}

TEST(Contact, ReaderErrorTexts) {
  struct Case {
    const char* what;
    json value;
    std::string error;
  };
  auto with = [](const char* key, json value) {
    json j = required_contact();
    j[key] = std::move(value);
    return j;
  };
  // The helper above can set a key but not remove one, so this case is built by hand.
  json no_vcard = required_contact();
  no_vcard.erase("vcard_raw");
  // Nickname may be missing but not null, because its default is an empty text and not none. An
  // undeclared type key is skipped, so that case fails on the missing label. An address needs its
  // six keys even when their texts are empty.
  const Case cases[] = {
      {"nickname null", with("nickname", nullptr), "invalid type: null, expected a string"},
      {"email without value", with("emails", json::parse(R"([{"label":"work"}])")),
       "missing field `value`"},
      {"type instead of label", with("emails", json::parse(R"([{"type":"work","value":"a@x"}])")),
       "missing field `label`"},
      {"emails null", with("emails", nullptr), "invalid type: null, expected a sequence"},
      {"address without country",
       with("addresses", json::parse(R"([{"label":"","street":"","city":"","region":"",
                                          "postal_code":""}])")),
       "missing field `country`"},
      {"no vcard_raw", no_vcard, "missing field `vcard_raw`"},
      {"categories of numbers", with("categories", json::array({1})),
       "invalid type: integer `1`, expected a string"},
      {"contact as array of one", json::array({"c"}),
       "invalid length 1, expected struct Contact with 25 elements"},
  };
  for (const auto& c : cases) {
    auto read = contact_from_value(c.value);
    ASSERT_FALSE(read.ok()) << c.what;
    EXPECT_EQ(read.error(), c.error) << c.what;
  }
  // An undeclared key is skipped inside a list entry as well, not just at the top level.
  auto extra = contact_from_value(
      with("emails", json::parse(R"([{"label":"work","value":"a@x","pref":1}])")));
  ASSERT_TRUE(extra.ok()) << extra.error();
  // Birthday, unlike nickname, does take null.
  auto birthday_null = contact_from_value(with("birthday", nullptr));
  ASSERT_TRUE(birthday_null.ok());
  EXPECT_EQ(birthday_null->birthday, std::nullopt);
}

TEST(Contact, ListHelpersWriteUnderTheirKeys) {
  json object = json::object();
  // The caller names the key for labelled values, while the address writer uses addresses itself.
  // Both add to the object they are given, and an empty list is written as an empty array, not
  // left out.
  typed_values_to_value(object, "phones", {{"cell", "1"}});
  postal_addresses_to_value(object, {});
  EXPECT_EQ(dump_compact(object), R"({"addresses":[],"phones":[{"label":"cell","value":"1"}]})");
}

}  // namespace
}  // namespace zelvo::records
