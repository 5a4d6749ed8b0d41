// Contacts against the Radicale peer, through the carddav_* commands, with a recording proxy in
// front of the server to show which requests the synchronisation sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "dav/addressbook_cache.h"
#include "dav/carddav_sync.h"
#include "integration/dav/dav_harness.h"
#include "support/command.h"
#include "support/peers.h"
#include "support/scoped_env.h"

namespace zelvo::test {
namespace {

using nlohmann::json;

// Builds a contact with nearly every field empty, so a test sets just what it checks. An empty
// email leaves the emails array empty instead of adding a blank entry. An empty uid is allowed
// too: the create command then picks one itself, as the first create test shows.
json contact_json(const std::string& uid, const std::string& full_name,
                  const std::string& email = "") {
  json emails = json::array();
  if (!email.empty()) emails.push_back({{"label", "work"}, {"value", email}});
  return {{"uid", uid},
          {"addressbook_id", ""},
          {"full_name", full_name},
          {"first_name", ""},
          {"last_name", ""},
          {"emails", emails},
          {"phones", json::array()},
          {"organization", ""},
          {"title", ""},
          {"addresses", json::array()},
          {"notes", ""},
          {"vcard_raw", ""}};
}

// The card text for changes made beside the client. The strings go in unescaped, so a name must
// not hold a comma, semicolon, backslash or line break. The whole name lands in the second N
// field: "After" gives "N:;After;;;".
std::string vcard(const std::string& uid, const std::string& name) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:;" + name +
         ";;;\r\nEND:VCARD\r\n";
}

// Whether a REPORT body is a sync-collection carrying a token (the incremental path).
bool is_incremental_sync(const HttpRequest& r) {
  // The opening tag is matched without its closing bracket, so attributes may follow it. The token
  // decides the rest: "<sync-token>" opens an element with content, while a first sync sends the
  // empty "<sync-token/>", which this search does not match. Both searches rely on the client
  // writing these elements without a namespace prefix.
  return r.method == "REPORT" && r.body.find("<sync-collection") != std::string::npos &&
         r.body.find("<sync-token>") != std::string::npos;
}
// The full listing: one sync-collection without a token that asks for the address data.
bool is_full_listing(const HttpRequest& r) {
  // The address-data test has no brackets, so it matches with or without a prefix. It separates a
  // listing that brings the cards along from one that would name them and need a second request.
  return r.method == "REPORT" && r.body.find("<sync-collection") != std::string::npos &&
         r.body.find("<sync-token/>") != std::string::npos &&
         r.body.find("address-data") != std::string::npos;
}

// Holds one address book under two URLs. The commands use the proxied one, so their requests are
// recorded; curl and fetch use the direct one, so a test's own changes do not show up in the
// request counts.
class CardDavRadicaleTest : public ::testing::Test {
 protected:
  // Each test gets a book with a random name, so books left on the peer by other tests do not mix
  // with its contacts. The account is given the user's home through the proxy, which is why the
  // book's id has to be the proxied URL as well.
  void SetUp() override {
    const std::string name = random_id();
    direct_book_ = make_addressbook(name, "Friends");
    book_ = proxy_.url("/" + radicale_user() + "/" + name + "/");
    auto config = radicale_account(std::nullopt, proxy_.url("/" + radicale_user() + "/"));
    account_ = config.id;
    harness_.add_account(config);
  }

  // Listing also synchronises the book with the server, so tests clear the proxy just before this
  // call when they count its requests.
  json contacts() {
    return harness_.call("carddav_get_contacts",
                         {{"accountId", account_}, {"addressbookId", book_}});
  }
  // Hands back the reply as it is: the contact's UID as a string on success, an object with an
  // "error" key on failure.
  json create(const json& contact) {
    return harness_.call("carddav_create_contact",
                         {{"accountId", account_}, {"addressbookId", book_}, {"contact", contact}});
  }
  // Sorted, so that comparisons do not depend on the order of the listing. The argument has to be
  // a list of contacts: indexing the text of an error reply throws and fails the test.
  static std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c["full_name"]);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Reads the token from the client's own cache database instead of through a command. A book
  // without a stored state gives the empty string.
  std::string stored_token() {
    auto db = dav::open_carddav_cache(account_);
    // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
    // here and the next line returns early.
    EXPECT_TRUE(db);
    if (!db) return "";
    auto state = dav::read_addressbook_state(*db, book_);
    // The result is wrapped twice, and both layers must hold a value before the token can be read.
    return state && *state ? (*state)->sync_token : "";
  }

  TempFolder data_home_;
  // Members are built in the order they are declared: the folder first, then the variable that
  // points to it, then the harness. XDG_DATA_HOME is therefore set before the harness exists and
  // is restored after it is gone.
  ScopedEnv data_home_env_{"XDG_DATA_HOME", data_home_.path()};
  RecordingProxy proxy_;
  DavHarness harness_;
  std::string direct_book_;  // the book on the peer itself, for changes made beside the client
  std::string book_;         // the same book through the proxy, as the client sees it
  std::string account_;
};

TEST_F(CardDavRadicaleTest, AddressBooksAreListed) {
  json books = harness_.call("carddav_get_addressbooks", {{"accountId", account_}});
  ASSERT_TRUE(books.is_array()) << books;
  // Other books may exist in the same home, so the test looks for its own one and does not count.
  // Comparing the dumped objects makes an additional key or another value type fail too.
  EXPECT_TRUE(std::any_of(books.begin(), books.end(), [&](const json& b) {
    return b.dump() == json({{"id", book_}, {"name", "Friends"}, {"writable", true}}).dump();
  })) << books.dump(2);
}

TEST_F(CardDavRadicaleTest, CreateStoresAVCard3WithEscapedTexts) {
  json contact = contact_json("", "Sales, North", "sales@example.com");
  contact["first_name"] = "North";
  contact["last_name"] = "Sales";
  contact["notes"] = "line one\nline; two";
  // A comma inside a category has to differ from the comma between two categories: these must come
  // back as two entries, not as "a", "b" and "c".
  contact["categories"] = json::array({"a,b", "c"});
  json uid = create(contact);
  ASSERT_TRUE(uid.is_string()) << uid;
  // 36 characters is the length of a UUID in text form, here generated because the contact came
  // without a UID.
  ASSERT_EQ(uid.get<std::string>().size(), 36u);
  // Read from the peer directly, so the checks see the stored text and not the client's reading of
  // it. The resource is named after the UID.
  const std::string stored = fetch(direct_book_ + uid.get<std::string>() + ".vcf");
  EXPECT_NE(stored.find("VERSION:3.0\r\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("FN:Sales\\, North\r\n"), std::string::npos) << stored;
  // The line break is stored as a backslash and an "n", and the semicolon gains a backslash. The
  // listing below has to undo both.
  EXPECT_NE(stored.find("NOTE:line one\\nline\\; two\r\n"), std::string::npos) << stored;

  json listed = contacts();
  ASSERT_EQ(listed.size(), 1u) << listed;
  EXPECT_EQ(listed[0]["uid"], uid);
  EXPECT_EQ(listed[0]["full_name"], "Sales, North");
  EXPECT_EQ(listed[0]["notes"], "line one\nline; two");
  EXPECT_EQ(listed[0]["categories"], json::array({"a,b", "c"}));
  EXPECT_EQ(listed[0]["emails"],
            json::array({{{"label", "work"}, {"value", "sales@example.com"}}}));
  EXPECT_EQ(listed[0]["addressbook_id"], book_);

  // The same UID leads to the same .vcf address. The 412 shows that the PUT carried a condition
  // and did not overwrite the existing card.
  json again = create(contact_json(uid, "Dup"));
  ASSERT_TRUE(again.contains("error"));
  EXPECT_TRUE(again["error"].get<std::string>().starts_with(
      "create_contact PUT " + book_ + uid.get<std::string>() + ".vcf → 412 Precondition Failed: "))
      << again;
}

TEST_F(CardDavRadicaleTest, ServerChangesArriveThroughTheIncrementalPath) {
  ASSERT_EQ(create(contact_json("keep", "Keep")), "keep");
  ASSERT_EQ(create(contact_json("change", "Before")), "change");
  ASSERT_EQ(create(contact_json("drop", "Drop")), "drop");
  // Drops the three creates from the record, so that the count below covers the listing alone.
  proxy_.clear();
  EXPECT_EQ(names(contacts()), (std::vector<std::string>{"Before", "Drop", "Keep"}));
  auto first = proxy_.requests();
  // The token comes with the cards, so nothing can change between the two.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(is_full_listing(first[0])) << first[0].body;
  // Kept to prove that the next sync sends exactly this token.
  const std::string token = stored_token();
  EXPECT_FALSE(token.empty());

  // Changed beside the client, directly on the server.
  EXPECT_EQ(curl_status({"-X", "PUT", "-H", "Content-Type: text/vcard", "--data-binary",
                         vcard("added", "Added"), direct_book_ + "added.vcf"}),
            201);
  // The peer answers 201 for a replaced card as well as for a new one.
  EXPECT_EQ(curl_status({"-X", "PUT", "-H", "Content-Type: text/vcard", "--data-binary",
                         vcard("change", "After"), direct_book_ + "change.vcf"}),
            201);
  EXPECT_EQ(curl_status({"-X", "DELETE", direct_book_ + "drop.vcf"}), 200);

  proxy_.clear();
  // From Before, Drop and Keep: "change" is renamed to After, "drop" is gone and "added" is new,
  // while "keep" comes from the cache.
  EXPECT_EQ(names(contacts()), (std::vector<std::string>{"Added", "After", "Keep"}));
  auto second = proxy_.requests();
  // The first request learns which cards changed, the second fetches them. The deleted card needs
  // no fetch.
  ASSERT_EQ(second.size(), 2u);
  EXPECT_TRUE(is_incremental_sync(second[0])) << second[0].body;
  EXPECT_NE(second[0].body.find(token), std::string::npos);
  EXPECT_NE(second[1].body.find("addressbook-multiget"), std::string::npos) << second[1].body;
  EXPECT_FALSE(std::any_of(second.begin(), second.end(), is_full_listing));
  // The token must move on with the cache; with the old one kept, the next sync would report the
  // same changes again.
  EXPECT_NE(stored_token(), token);

  // Nothing changed: one small request, answered from the cache.
  proxy_.clear();
  EXPECT_EQ(names(contacts()), (std::vector<std::string>{"Added", "After", "Keep"}));
  auto third = proxy_.requests();
  ASSERT_EQ(third.size(), 1u);
  EXPECT_TRUE(is_incremental_sync(third[0]));
}

TEST_F(CardDavRadicaleTest, ABogusTokenFallsBackToTheFullListing) {
  ASSERT_EQ(create(contact_json("one", "One")), "one");
  ASSERT_EQ(create(contact_json("two", "Two")), "two");
  // This listing has to come first: it writes the state row, and an UPDATE that matches no row
  // would succeed without planting the bogus token.
  ASSERT_TRUE(contacts().is_array());
  {
    // The block ends the lifetime of this statement and database handle before the client
    // synchronises again.
    auto db = dav::open_carddav_cache(account_);
    ASSERT_TRUE(db);
    auto stmt = db->prepare(
        "UPDATE carddav_addressbook_state SET sync_token = ?1 WHERE addressbook_id = ?2");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->bind(1, "http://radicale.org/ns/sync/bogus").bind(2, book_).run());
  }
  proxy_.clear();
  EXPECT_EQ(names(contacts()), (std::vector<std::string>{"One", "Two"}));
  auto requests = proxy_.requests();
  // Both requests must appear: the attempt with the stored token, then the full listing once the
  // server has turned it down.
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), is_incremental_sync));
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), is_full_listing));
  const std::string token = stored_token();
  EXPECT_FALSE(token.empty());
  // Had the bogus token stayed in the cache, each later sync would fall back again.
  EXPECT_NE(token, "http://radicale.org/ns/sync/bogus");
}

TEST_F(CardDavRadicaleTest, UpdateAndDeleteWithTheEtag) {
  ASSERT_EQ(create(contact_json("upd", "Old Name")), "upd");
  proxy_.clear();
  // The contact carries the UID "x", yet the card stays "upd": the uid argument names the card to
  // change. The contact has no etag either, so the client has to find one for If-Match itself.
  EXPECT_EQ(harness_.call("carddav_update_contact", {{"accountId", account_},
                                                     {"addressbookId", book_},
                                                     {"uid", "upd"},
                                                     {"contact", contact_json("x", "New Name")}}),
            nullptr);
  auto requests = proxy_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "PUT");
  auto if_match = requests[1].header("If-Match");
  ASSERT_TRUE(if_match);
  // An opening quote means a strong ETag; a weak one would start with W/ and could not satisfy
  // If-Match.
  EXPECT_TRUE(if_match->starts_with("\"")) << *if_match;
  json listed = contacts();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["uid"], "upd");
  EXPECT_EQ(listed[0]["full_name"], "New Name");

  EXPECT_EQ(harness_.call("carddav_update_contact", {{"accountId", account_},
                                                     {"addressbookId", book_},
                                                     {"uid", "nobody"},
                                                     {"contact", contact_json("x", "N")}}),
            json({{"error", "update_contact: UID nobody not found in " + book_}}));
  EXPECT_EQ(harness_.call("carddav_delete_contact",
                          {{"accountId", account_}, {"addressbookId", book_}, {"uid", "upd"}}),
            nullptr);
  // The last request recorded belongs to the delete, which must be conditional like the update.
  EXPECT_TRUE(proxy_.requests().back().header("If-Match"));
  EXPECT_EQ(contacts(), json::array());
  // Deleting the same UID again is reported as not found, not taken as success.
  EXPECT_EQ(harness_.call("carddav_delete_contact",
                          {{"accountId", account_}, {"addressbookId", book_}, {"uid", "upd"}}),
            json({{"error", "delete_contact: UID upd not found in " + book_}}));
}

TEST_F(CardDavRadicaleTest, AStaleCopyGetsTheConflictAndTheOtherChangeSurvives) {
  ASSERT_EQ(create(contact_json("st", "First Name", "first@example.com")), "st");
  json listed = contacts();
  ASSERT_EQ(listed.size(), 1u) << listed;
  // The copy keeps the etag of the version it was read from, and the conflict check below depends
  // on that.
  json copy = listed[0];  // what the page edits
  ASSERT_TRUE(copy["etag"].is_string()) << copy;

  // Another client changes the card; the page lists again before it saves its old copy.
  EXPECT_EQ(curl_status({"-X", "PUT", "-H", "Content-Type: text/vcard", "--data-binary",
                         vcard("st", "Other Client"), direct_book_ + "st.vcf"}),
            201);
  // This second listing brings the new version into the client's cache. A client that took
  // If-Match from the cache would now overwrite the other change, so it must go by the etag in the
  // copy.
  listed = contacts();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["full_name"], "Other Client");
  EXPECT_NE(listed[0]["etag"], copy["etag"]);

  const json conflict = {
      {"error",
       "update_contact: UID st was changed on the server since it was read; list the "
       "contacts again"}};
  copy["full_name"] = "Page Edit";
  proxy_.clear();
  EXPECT_EQ(
      harness_.call(
          "carddav_update_contact",
          {{"accountId", account_}, {"addressbookId", book_}, {"uid", "st"}, {"contact", copy}}),
      conflict);
  // The conflict is reported without an attempt to write.
  for (const HttpRequest& sent : proxy_.requests()) EXPECT_NE(sent.method, "PUT");
  // A delete sends no contact, so the etag of the page's copy travels as an argument of its own.
  EXPECT_EQ(harness_.call("carddav_delete_contact", {{"accountId", account_},
                                                     {"addressbookId", book_},
                                                     {"uid", "st"},
                                                     {"etag", copy["etag"]}}),
            json({{"error",
                   "delete_contact: UID st was changed on the server since it was read; "
                   "list the contacts again"}}));
  const std::string stored = fetch(direct_book_ + "st.vcf");
  EXPECT_NE(stored.find("FN:Other Client"), std::string::npos) << stored;

  // The copy of the latest listing saves, under that version's ETag.
  json fresh = contacts()[0];
  fresh["full_name"] = "Page Edit";
  proxy_.clear();
  EXPECT_EQ(
      harness_.call(
          "carddav_update_contact",
          {{"accountId", account_}, {"addressbookId", book_}, {"uid", "st"}, {"contact", fresh}}),
      nullptr);
  auto sent = proxy_.requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().method, "PUT");
  // The etag from the listing goes into If-Match unchanged, quotes included.
  EXPECT_EQ(sent.back().header("If-Match"), std::optional<std::string>(fresh["etag"]));
  EXPECT_NE(fetch(direct_book_ + "st.vcf").find("FN:Page Edit"), std::string::npos);
}

TEST_F(CardDavRadicaleTest, ManyChangedCardsAreFetchedInChunks) {
  EXPECT_EQ(contacts(), json::array());  // the full listing stores a token
  ASSERT_FALSE(stored_token().empty());
  // 2,000 cards appear beside the client, written straight into the server's storage.
  const std::string name =
      direct_book_.substr(direct_book_.rfind('/', direct_book_.size() - 2) + 1, std::string::npos);
  // The book URL ends in a slash, so the search for the last slash starts before it:
  // ".../user/ab12/" gives "ab12/", and cutting one character leaves the folder name "ab12".
  const std::string folder = peer_value("radicale", "COLLECTIONS") + "/collection-root/" +
                             radicale_user() + "/" + name.substr(0, name.size() - 1);
  constexpr int kCards = 2000;
  for (int i = 0; i < kCards; ++i) {
    const std::string uid = "bulk" + std::to_string(i);
    // The stream is a temporary, so each file is written out and closed by the end of the
    // statement.
    std::ofstream(folder + "/" + uid + ".vcf", std::ios::binary)
        << vcard(uid, "Bulk " + std::to_string(i));
  }
  // Radicale parses each new file once and keeps what it read; the book's export has it do that
  // now, so that the client's sync is not the request that waits for it on a busy machine.
  EXPECT_NE(fetch(direct_book_, std::chrono::minutes(10)).find("UID:bulk1999"), std::string::npos);
  proxy_.clear();
  json listed = contacts();
  ASSERT_TRUE(listed.is_array()) << listed;
  EXPECT_EQ(listed.size(), static_cast<size_t>(kCards));
  auto sent = proxy_.requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(is_incremental_sync(sent[0]));
  EXPECT_FALSE(std::any_of(sent.begin(), sent.end(), is_full_listing));
  size_t multigets = 0;
  size_t asked = 0;
  for (const HttpRequest& r : sent) {
    if (r.body.find("addressbook-multiget") == std::string::npos) continue;
    ++multigets;
    size_t hrefs = 0;
    // Counts the opening tags in one request; searching on from at + 1 steps past the match just
    // counted.
    for (size_t at = r.body.find("<href>"); at != std::string::npos;
         at = r.body.find("<href>", at + 1)) {
      ++hrefs;
    }
    EXPECT_LE(hrefs, dav::kMultigetChunk);
    asked += hrefs;
  }
  // Division rounded up. With a chunk of 300, for example, 2299 / 300 gives 7 requests: six full
  // ones and one of 200.
  EXPECT_EQ(multigets, (kCards + dav::kMultigetChunk - 1) / dav::kMultigetChunk);
  // Together with the complete listing above, this shows that no card was asked for twice or left
  // out.
  EXPECT_EQ(asked, static_cast<size_t>(kCards));
}

TEST_F(CardDavRadicaleTest, AccountWithoutCardDavUrl) {
  // This account has a CalDAV URL and no CardDAV URL. Reading contacts then gives empty lists,
  // while writing reports an error, so a change is not lost in silence.
  auto config = radicale_account(radicale_url() + radicale_user() + "/", std::nullopt);
  harness_.add_account(config);
  EXPECT_EQ(harness_.call("carddav_get_addressbooks", {{"accountId", config.id}}), json::array());
  // The book does exist on the peer; the list is empty because the account has no CardDAV URL.
  EXPECT_EQ(harness_.call("carddav_get_contacts",
                          {{"accountId", config.id}, {"addressbookId", direct_book_}}),
            json::array());
  EXPECT_EQ(harness_.call("carddav_create_contact", {{"accountId", config.id},
                                                     {"addressbookId", direct_book_},
                                                     {"contact", contact_json("x", "X")}}),
            json({{"error", "not configured"}}));
  EXPECT_EQ(
      harness_.call("carddav_delete_contact",
                    {{"accountId", config.id}, {"addressbookId", direct_book_}, {"uid", "x"}}),
      json({{"error", "not configured"}}));
}

}  // namespace
}  // namespace zelvo::test
