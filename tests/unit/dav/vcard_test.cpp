/*
 * Pins down how contacts turn into vCard 3.0 text and back. The writer tests fill a Contact, call
 * build_vcard and compare its lines with fixed texts, so the order and escaping of properties are
 * part of the contract. The reader tests hand small cards to parse_vcard, whose second argument
 * becomes the address book id, and look at single fields, including what happens to missing,
 * repeated or malformed properties. The last test joins both directions: what the writer escapes
 * and folds, the reader has to restore.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crlf_lines.h"
#include "dav/text/content_line.h"
#include "dav/text/vcard_reader.h"
#include "dav/text/vcard_writer.h"

namespace zelvo::dav {
namespace {

using records::Contact;
using records::PostalAddress;
using records::TypedValue;
using test::crlf_lines;

// UID and N are written even when they are empty, N with the four semicolons that separate its
// five parts. FN and the other properties are left out.
TEST(BuildVcard, EmptyContact) {
  EXPECT_EQ(dav::build_vcard(Contact{}),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//zelvo//zelvo-all//EN\r\nUID:\r\nN:;;;;\r\n"
            "END:VCARD\r\n");
}

// The whole list of lines is compared, so a property that moves, appears or vanishes fails the
// test.
TEST(BuildVcard, EveryProperty) {
  Contact c;
  c.uid = "u1";
  // The comma is escaped in FN as "Sales\, North", whereas the comma and semicolon of the phone
  // number below stay as they are.
  c.full_name = "Sales, North";
  c.first_name = "North";
  c.last_name = "Sales";
  c.nickname = "sn";
  // With no organization set, ORG still starts with an empty part, "ORG:;Desk", because the
  // department is recognised by its second place.
  c.department = "Desk";
  c.title = "Head";
  // The CR LF pair becomes one escaped \n, not two.
  c.notes = "line\r\nnext";
  c.birthday = "1990-05-01";
  // An anniversary that is set but empty writes no line.
  c.anniversary = "";
  // The comma inside "a,b" is escaped, and a plain one separates the items. The empty second item
  // therefore shows up as the trailing comma of "a\,b,".
  c.categories = {"a,b", ""};
  c.emails = {{"home", "a@example.com"}, {"", "b@example.com"}};
  c.phones = {{"home,voice", "+1 (555), 1;2"}};
  c.urls = {{"work", "https://example.com"}};
  // The label serves as the URI scheme: xmpp and jdoe give "xmpp:jdoe". A value that already
  // starts with its scheme does not get it twice, and one without a label is written bare.
  c.impps = {{"xmpp", "jdoe"}, {"sip", "sip:123"}, {"", "plain"}};
  c.addresses = {{"work", "1 Main St", "Town", "Region", "12345", "Land"}};
  // The line breaks inside the base64 are removed, so QUJD and REVG join into one value.
  c.x509_base64 = "QUJD\r\nREVG\r\n";
  c.photo = "data:image/png;base64,iVBOR";
  const std::vector<std::string> expected = {"BEGIN:VCARD",
                                             "VERSION:3.0",
                                             "PRODID:-//zelvo//zelvo-all//EN",
                                             "UID:u1",
                                             "FN:Sales\\, North",
                                             "N:Sales;North;;;",
                                             "NICKNAME:sn",
                                             "ORG:;Desk",
                                             "TITLE:Head",
                                             "NOTE:line\\nnext",
                                             "BDAY:1990-05-01",
                                             "CATEGORIES:a\\,b,",
                                             "EMAIL;TYPE=HOME:a@example.com",
                                             "EMAIL:b@example.com",
                                             "TEL;TYPE=HOME,VOICE:+1 (555), 1;2",
                                             "URL;TYPE=WORK:https://example.com",
                                             "IMPP:xmpp:jdoe",
                                             "IMPP:sip:123",
                                             "IMPP:plain",
                                             "ADR;TYPE=WORK:;;1 Main St;Town;Region;12345;Land",
                                             "KEY;ENCODING=B;TYPE=X509:QUJDREVG",
                                             "PHOTO;ENCODING=B;TYPE=PNG:iVBOR",
                                             "END:VCARD"};
  EXPECT_EQ(crlf_lines(dav::build_vcard(c)), expected);
}

TEST(BuildVcard, PhotoForms) {
  struct Case {
    std::string photo;
    std::string line;  // empty: no PHOTO line
  };
  const std::vector<Case> cases = {
      {"https://h/p.jpg", "PHOTO;VALUE=URI:https://h/p.jpg"},
      {"HTTPS://h/p.jpg", ""},
      {"ftp://h/p.jpg", ""},
      {"data:image/jpeg;base64,/9j/", "PHOTO;ENCODING=B;TYPE=JPEG:/9j/"},
      {"data:application/pdf;base64,JVB", "PHOTO;ENCODING=B;TYPE=APPLICATION/PDF:JVB"},
      {"data:image/png", ""},
      {"data:,xyz", "PHOTO;ENCODING=B;TYPE=:xyz"},
      {"iVBOR", ""},
  };
  for (const auto& c : cases) {
    Contact contact;
    contact.photo = c.photo;
    // Stays empty when no line starts with PHOTO, which is what an empty expected line stands for.
    std::string found;
    for (const auto& line : crlf_lines(dav::build_vcard(contact))) {
      if (line.starts_with("PHOTO")) found = line;
    }
    EXPECT_EQ(found, c.line) << c.photo;
  }
}

// size() counts bytes, so the limit of 75 holds for bytes, not letters. The label shows that
// upper-casing may lengthen a text: the one letter ß becomes SS.
TEST(BuildVcard, LongLinesFoldAndLabelsUpperCaseFully) {
  Contact c;
  c.notes = std::string(200, 'n');
  c.emails = {{"straße", "x@example.com"}};
  const std::string text = dav::build_vcard(c);
  for (const auto& line : crlf_lines(text)) EXPECT_LE(line.size(), 75u);
  // The note is longer than one line may be, so it can only be found whole after unfolding.
  const auto logical = dav::unfold_lines(text);
  EXPECT_NE(std::find(logical.begin(), logical.end(), "NOTE:" + std::string(200, 'n')),
            logical.end());
  EXPECT_NE(std::find(logical.begin(), logical.end(), "EMAIL;TYPE=STRASSE:x@example.com"),
            logical.end());
}

TEST(ParseVcard, NamesUidAndFallbacks) {
  EXPECT_FALSE(dav::parse_vcard("FN:x\r\nEND:VCARD", "b"));
  // Property names are read in any letter case, as the next card shows, but the value VCARD must
  // be in upper case.
  EXPECT_FALSE(dav::parse_vcard("BEGIN:vcard\r\nFN:x\r\nEND:VCARD", "b"));
  auto lower_begin = dav::parse_vcard("begin:VCARD\r\nfn:x\r\nend:VCARD", "b");
  ASSERT_TRUE(lower_begin);
  EXPECT_EQ(lower_begin->full_name, "x");
  // Without a UID line the full name takes its place.
  EXPECT_EQ(lower_begin->uid, "x");

  // Without FN the name is put together from N, given name first. Plain LF line ends are accepted
  // as well. A given name alone is enough, but a family name alone yields no contact.
  auto by_n = parse_vcard("BEGIN:VCARD\nN:Family;Given;;;\nEND:VCARD", "b");
  ASSERT_TRUE(by_n);
  EXPECT_EQ(by_n->full_name, "Given Family");
  auto given_only = parse_vcard("BEGIN:VCARD\nN:;Given\nEND:VCARD", "b");
  ASSERT_TRUE(given_only);
  EXPECT_EQ(given_only->full_name, "Given");
  EXPECT_FALSE(parse_vcard("BEGIN:VCARD\nN:Family\nEND:VCARD", "b"));

  // Only the first card is read into the fields, yet vcard_raw keeps the complete text with both
  // cards.
  const std::string two = "BEGIN:VCARD\nUID:1\nFN:One\nEND:VCARD\nBEGIN:VCARD\nFN:Two\nEND:VCARD";
  auto first = parse_vcard(two, "book");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->full_name, "One");
  EXPECT_EQ(first->vcard_raw, two);
  EXPECT_EQ(first->addressbook_id, "book");

  // A later N replaces the earlier one as a whole: the parts it lacks become empty instead of
  // keeping C and E.
  auto later_n = parse_vcard("BEGIN:VCARD\nFN:x\nN:A;B;C;D;E\nN:F;G\nEND:VCARD", "b");
  ASSERT_TRUE(later_n);
  EXPECT_EQ(later_n->last_name, "F");
  EXPECT_EQ(later_n->first_name, "G");
  EXPECT_EQ(later_n->middle_name, "");
  EXPECT_EQ(later_n->name_suffix, "");
}

TEST(ParseVcard, StructuredAndTypedValues) {
  // The FN after END:VCARD must not overwrite the name read before it.
  const std::string text =
      "BEGIN:VCARD\r\n"
      "FN:Sales\\, North\r\n"
      "ORG:Acme\\; Co;Sales;Extra\r\n"
      "NICKNAME:nick,other\r\n"
      "CATEGORIES:x\r\n"
      "CATEGORIES:a, b,,c,d\\,e\r\n"
      "EMAIL;TYPE=INTERNET,HOME:a\\@b\r\n"
      "EMAIL;TYPE=\"Work Mail\":w@example.com\r\n"
      "EMAIL:plain@example.com\r\n"
      "item1.EMAIL:grouped@example.com\r\n"
      "TEL;WORK:123\r\n"
      "IMPP:sip:123\r\n"
      "IMPP;TYPE=home:xmpp:jdoe\r\n"
      "IMPP:bare\r\n"
      "ADR;TYPE=home:;;Street;City;Region;Code;Country\r\n"
      "ADR:;;Only\r\n"
      "BDAY:\r\n"
      "END:VCARD\r\n"
      "FN:after end\r\n";
  auto c = dav::parse_vcard(text, "b");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->full_name, "Sales, North");
  // The escaped semicolon belongs to the name and does not split it. The third part, "Extra", is
  // dropped.
  EXPECT_EQ(c->organization, "Acme; Co");
  EXPECT_EQ(c->department, "Sales");
  EXPECT_EQ(c->nickname, "nick");
  // The second CATEGORIES line replaces the first, so "x" is gone. Items are trimmed, empty ones
  // are skipped, and the escaped comma keeps "d,e" together.
  EXPECT_EQ(c->categories, (std::vector<std::string>{"a", "b", "c", "d,e"}));
  // Labels are lower-cased and lose quotes and spaces, so "Work Mail" becomes workmail. The
  // address keeps its backslash, and the group prefix "item1." is ignored.
  EXPECT_EQ(c->emails, (std::vector<TypedValue>{{"internet,home", "a\\@b"},
                                                {"workmail", "w@example.com"},
                                                {"", "plain@example.com"},
                                                {"", "grouped@example.com"}}));
  // A bare WORK parameter without "TYPE=" gives no label.
  EXPECT_EQ(c->phones, (std::vector<TypedValue>{{"", "123"}}));
  // The scheme becomes the label when there is no TYPE. With TYPE=home the label is home, and
  // "xmpp:" is still cut from the value.
  EXPECT_EQ(c->impps, (std::vector<TypedValue>{{"sip", "123"}, {"home", "jdoe"}, {"", "bare"}}));
  EXPECT_EQ(c->addresses,
            (std::vector<PostalAddress>{{"home", "Street", "City", "Region", "Code", "Country"},
                                        {"", "Only", "", "", "", ""}}));
  // An empty BDAY counts as present with an empty text, while a property that does not occur
  // leaves its field unset.
  ASSERT_TRUE(c->birthday);
  EXPECT_EQ(*c->birthday, "");
  EXPECT_FALSE(c->anniversary);
}

TEST(ParseVcard, KeysAndPhotos) {
  // The KEY value is folded: the line break and the one space after it vanish, which gives
  // QUJDREVG.
  auto c = dav::parse_vcard(
      "BEGIN:VCARD\nFN:k\nKEY;ENCODING=b;TYPE=X509:QUJD\n REVG\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/\n"
      "END:VCARD",
      "b");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->x509_base64, "QUJDREVG");
  EXPECT_EQ(c->photo, "data:image/jpeg;base64,/9j/");

  struct Case {
    std::string line;
    std::string photo;
  };
  // A TYPE that is already a media type is used as it stands, and a missing one counts as
  // image/jpeg. An ftp address is dropped, while a data URI passes through unchanged.
  const std::vector<Case> photos = {
      {"PHOTO;ENCODING=b;TYPE=image/png:AAA", "data:image/png;base64,AAA"},
      {"PHOTO;ENCODING=BASE64:AAA", "data:image/jpeg;base64,AAA"},
      {"PHOTO;VALUE=uri:https://h/p.jpg", "https://h/p.jpg"},
      {"PHOTO;VALUE=uri:ftp://h/p.jpg", ""},
      {"PHOTO:data:image/gif;base64,R0l", "data:image/gif;base64,R0l"},
  };
  for (const auto& p : photos) {
    auto read = parse_vcard("BEGIN:VCARD\nFN:p\n" + p.line + "\nEND:VCARD", "b");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->photo, p.photo) << p.line;
  }
  // Only the payload after the comma is kept, without the blanks around it. A key given as a web
  // address, as below, leaves the field empty.
  auto data_key = parse_vcard(
      "BEGIN:VCARD\nFN:k\nKEY:data:application/pkix-cert;base64, QUJD \n"
      "END:VCARD",
      "b");
  ASSERT_TRUE(data_key);
  EXPECT_EQ(data_key->x509_base64, "QUJD");
  auto url_key = parse_vcard("BEGIN:VCARD\nFN:k\nKEY:https://h/key\nEND:VCARD", "b");
  ASSERT_TRUE(url_key);
  EXPECT_EQ(url_key->x509_base64, "");
}

TEST(VcardRoundTrip, WrittenContactReadsBack) {
  Contact c;
  c.uid = "rt";
  c.addressbook_id = "b";
  // Holds separators, quotes and letters of more than one byte, and is long enough to be folded,
  // so escaping and folding are undone together.
  c.full_name = "Doe, Jane; \"JJ\" Ünïcode " + std::string(90, 'x');
  c.first_name = "Jane";
  c.last_name = "Doe, Jr";
  c.middle_name = "M";
  c.name_prefix = "Dr";
  c.name_suffix = "III";
  c.nickname = "jj";
  c.organization = "Acme; Inc";
  c.department = "R&D";
  c.title = "Chief, Things";
  c.notes = "multi\nline\\note";
  c.birthday = "1990-05-01";
  c.anniversary = "2010-06-01";
  c.categories = {"friends", "a,b"};
  // Labels have to be lower case here: the writer raises them and the reader lowers them again, so
  // "Home" would come back as "home".
  c.emails = {{"home", "jane@example.com"}};
  c.phones = {{"cell", "+1 555 0100"}};
  c.urls = {{"work", "https://example.com/jane"}};
  c.impps = {{"xmpp", "jane@chat"}};
  c.addresses = {{"home", "1 Main St", "Town", "Region", "12345", "Country"}};
  c.x509_base64 = "QUJDREVG";
  c.photo = "data:image/png;base64,iVBOR";
  // The address book id is not part of the card text. It returns through the second argument,
  // which must equal c.addressbook_id.
  auto read = dav::parse_vcard(dav::build_vcard(c), "b");
  ASSERT_TRUE(read);
  // The reader stores its source text here, which the original contact does not have, so it is
  // cleared before the comparison.
  read->vcard_raw.clear();
  EXPECT_EQ(*read, c);
}

}  // namespace
}  // namespace zelvo::dav
