/*
 * Exercises the SQLite cache of address books: opening it per account, replacing a book's rows,
 * applying a delta and reading both back. The fixture points XDG_DATA_HOME at a temporary folder,
 * so each test starts without a cache file. Contacts and sync state are kept per book URL, and the
 * tests check that a write to one book leaves another alone and that rows and token change
 * together or not at all.
 */
#include "dav/addressbook_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace zelvo::dav {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAccount = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kBook = "https://h/book/";

class AddressBookCacheTest : public ::testing::Test {
 protected:
  platform::sqlite::Database open() {
    auto db = dav::open_carddav_cache(kAccount);
    EXPECT_TRUE(db) << (db ? "" : db.error());
    return std::move(db).value();
  }

  // The tests compare whole lists, so rows are put in uid order first and the checks do not depend
  // on the order the cache returns.
  static std::vector<dav::CachedContact> sorted(std::vector<CachedContact> rows) {
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.uid < b.uid; });
    return rows;
  }

  test::TempFolder data_home_;
  // Must stay declared after data_home_, whose path it reads on construction; members are
  // destroyed in reverse, so the folder outlives this override.
  test::ScopedEnv data_home_env_{"XDG_DATA_HOME", data_home_.path()};
};

TEST_F(AddressBookCacheTest, OpensInTheAccountsCacheFile) {
  {
    auto db = open();
    auto state = dav::read_addressbook_state(db, kBook);
    ASSERT_TRUE(state);
    // Two levels: the result says the read worked, the optional inside it says this book has no
    // state yet.
    EXPECT_FALSE(*state);
  }
  const fs::path file =
      fs::path(data_home_.path()) / "zelvo/imap-cache" / (std::string(kAccount) + ".db");
  EXPECT_TRUE(fs::exists(file));
  struct stat st {};
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: the cache folder is open to its
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  open();  // the definitions run again on an existing file without harm
}

TEST_F(AddressBookCacheTest, RefusesAnAccountIdThatIsNotAUuid) {
  // The account id becomes a file name, so it must be a UUID as a whole: the last case begins with
  // a valid one and is still refused for the path after it.
  for (const char* id : {"../evil", "", "0f8fad5b-d9cb-469f-a165-70867728950e/../x"}) {
    auto db = dav::open_carddav_cache(id);
    ASSERT_FALSE(db) << id;
    EXPECT_EQ(db.error(), "cache open failed");
  }
}

TEST_F(AddressBookCacheTest, ResetReplacesRowsAndState) {
  auto db = open();
  // Uid a comes twice in one reset. The later entry wins, so the book ends up with a2.vcf and two
  // rows, not three.
  ASSERT_TRUE(dav::reset_addressbook(db, kBook,
                                     {{"a", "https://h/book/a.vcf", "\"1\"", "A"},
                                      {"b", "https://h/book/b.vcf", "", "B"},
                                      {"a", "https://h/book/a2.vcf", "\"2\"", "A2"}},
                                     "token-1"));
  ASSERT_TRUE(
      dav::reset_addressbook(db, "https://h/other/", {{"x", "https://h/other/x", "", "X"}}, ""));
  auto rows = dav::list_cached_contacts(db, kBook);
  ASSERT_TRUE(rows);
  EXPECT_EQ(sorted(*rows),
            (std::vector<dav::CachedContact>{{"a", "https://h/book/a2.vcf", "\"2\"", "A2"},
                                             {"b", "https://h/book/b.vcf", "", "B"}}));
  auto state = dav::read_addressbook_state(db, kBook);
  ASSERT_TRUE(state && *state);
  EXPECT_EQ((*state)->sync_token, "token-1");
  EXPECT_EQ((*state)->ctag, "");
  EXPECT_EQ((*state)->last_sync.size(), 19u);
  auto other = read_addressbook_state(db, "https://h/other/");
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other);  // an empty token stores no state

  // A reset with no contacts and an empty token clears the rows and the state of this book; the
  // one row of the other book stays.
  ASSERT_TRUE(dav::reset_addressbook(db, kBook, {}, ""));
  EXPECT_TRUE(list_cached_contacts(db, kBook)->empty());
  EXPECT_FALSE(*read_addressbook_state(db, kBook));
  EXPECT_EQ(list_cached_contacts(db, "https://h/other/")->size(), 1u);
}

TEST_F(AddressBookCacheTest, DeltaRemovesByHrefWritesEntriesAndToken) {
  auto db = open();
  ASSERT_TRUE(dav::reset_addressbook(
      db, kBook, {{"a", "https://h/book/a.vcf", "1", "A"}, {"b", "https://h/book/b.vcf", "1", "B"}},
      "t1"));
  // Removal goes by href and an href that matches no row is no error. Entries are written by uid,
  // so b keeps its single row and takes the new href, tag and data, while c is added.
  ASSERT_TRUE(dav::apply_addressbook_delta(
      db, kBook, {"https://h/book/a.vcf", "https://h/book/none"},
      {{"b", "https://h/book/b-moved.vcf", "2", "B2"}, {"c", "https://h/book/c.vcf", "1", "C"}},
      "t2"));
  EXPECT_EQ(sorted(*dav::list_cached_contacts(db, kBook)),
            (std::vector<dav::CachedContact>{{"b", "https://h/book/b-moved.vcf", "2", "B2"},
                                             {"c", "https://h/book/c.vcf", "1", "C"}}));
  EXPECT_EQ((*dav::read_addressbook_state(db, kBook))->sync_token, "t2");

  // A delta without changes still has to store the new token, or the next sync would start again
  // from t2.
  ASSERT_TRUE(dav::apply_addressbook_delta(db, kBook, {}, {}, "t3"));
  EXPECT_EQ((*dav::read_addressbook_state(db, kBook))->sync_token, "t3");
  EXPECT_EQ(dav::list_cached_contacts(db, kBook)->size(), 2u);
}

TEST_F(AddressBookCacheTest, AFailedWriteLeavesRowsAndTokenAsTheyWere) {
  auto db = open();
  ASSERT_TRUE(dav::reset_addressbook(db, kBook, {{"a", "https://h/book/a.vcf", "1", "A"}}, "t1"));
  // A second connection holds the write lock: the delta cannot begin and changes nothing.
  auto other = platform::sqlite::Database::open(
      (fs::path(data_home_.path()) / "zelvo/imap-cache" / (std::string(kAccount) + ".db")).string(),
      0);
  ASSERT_TRUE(other);
  // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and block
  // nobody.
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
  // With no busy timeout the delta fails straight away instead of waiting for the lock.
  ASSERT_TRUE(db.exec("PRAGMA busy_timeout = 0"));
  EXPECT_FALSE(dav::apply_addressbook_delta(db, kBook, {"https://h/book/a.vcf"}, {}, "t2"));
  ASSERT_TRUE(other->exec("ROLLBACK"));
  // The href of the only row was in the refused delta, so one remaining row shows that the removal
  // did not happen either.
  EXPECT_EQ(dav::list_cached_contacts(db, kBook)->size(), 1u);
  EXPECT_EQ((*dav::read_addressbook_state(db, kBook))->sync_token, "t1");
}

TEST_F(AddressBookCacheTest, UnreadableCacheIsAnError) {
  auto db = open();
  // The tables go one at a time, so each read is seen to fail on its own table rather than return
  // an empty result.
  ASSERT_TRUE(db.exec("DROP TABLE carddav_contacts"));
  EXPECT_FALSE(dav::list_cached_contacts(db, kBook));
  ASSERT_TRUE(db.exec("DROP TABLE carddav_addressbook_state"));
  EXPECT_FALSE(dav::read_addressbook_state(db, kBook));
}

}  // namespace
}  // namespace zelvo::dav
