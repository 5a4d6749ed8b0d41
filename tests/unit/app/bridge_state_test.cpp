/*
 * Checks how registration fills the account map: which backends it builds from the DAV URLs, what
 * sides without DAV answer, and how replacing, finding and listing behave. The tests register
 * accounts with FakeFactories in a local map, then look at the entry found there. A dynamic_cast
 * to FakeDav tells whether a side got a DAV client.
 */
#include "app/bridge_state.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fake_backends.h"

namespace zelvo::app {
namespace {

records::AccountConfig account(const std::string& id, std::optional<std::string> caldav,
                               std::optional<std::string> carddav) {
  records::AccountConfig c;
  c.id = id;
  c.name = "Name " + id;
  c.email = id + "@example.org";
  c.username = id;
  c.caldav_url = std::move(caldav);
  c.carddav_url = std::move(carddav);
  return c;
}

TEST(Registry, DavSidesFollowTheConfiguredUrls) {
  test::FakeFactories fake;
  struct Case {
    std::optional<std::string> caldav, carddav;
    bool calendar_dav, contacts_dav;
    std::string base;
  };
  // The CalDAV URL is the base when both are set; the CardDAV URL is used only when it stands
  // alone.
  const Case cases[] = {
      {"https://dav/cal", std::nullopt, true, false, "https://dav/cal"},
      {std::nullopt, "https://dav/card", false, true, "https://dav/card"},
      {"https://dav/cal", "https://dav/card", true, true, "https://dav/cal"},
      {std::nullopt, std::nullopt, false, false, ""},
      {"", std::nullopt, true, false, ""},  // a stored empty URL counts as present
  };
  for (const auto& c : cases) {
    AccountMap map;
    // The factories are shared by all cases, so the bases recorded for the previous one must go
    // before the size is checked.
    fake.bases.clear();
    bridge_register_account(map, account("a", c.caldav, c.carddav), fake.factories);
    const AccountEntry* entry = bridge_find_account(map, "a");
    ASSERT_NE(entry, nullptr);
    bool calendar_dav = dynamic_cast<test::FakeDav*>(entry->calendar.get()) != nullptr;
    bool contacts_dav = dynamic_cast<test::FakeDav*>(entry->contacts.get()) != nullptr;
    EXPECT_EQ(calendar_dav, c.calendar_dav);
    EXPECT_EQ(contacts_dav, c.contacts_dav);
    if (c.calendar_dav && c.contacts_dav) {
      // Both sides are cast to one type so that the pointers can be compared as the same object.
      EXPECT_EQ(dynamic_cast<test::FakeDav*>(entry->calendar.get()),
                dynamic_cast<test::FakeDav*>(entry->contacts.get()))
          << "both sides share one client";
    }
    if (c.calendar_dav || c.contacts_dav) {
      ASSERT_EQ(fake.bases.size(), 1u);
      EXPECT_EQ(fake.bases[0], c.base);
    } else {
      EXPECT_TRUE(fake.bases.empty()) << "no HTTP client is built without a DAV URL";
    }
  }
}

TEST(Registry, NotConfiguredSidesAnswerEmptyListsAndRefuseChanges) {
  test::FakeFactories fake;
  AccountMap map;
  bridge_register_account(map, account("a", std::nullopt, std::nullopt), fake.factories);
  const AccountEntry* entry = bridge_find_account(map, "a");
  // Both sides are objects rather than null pointers, so a caller can use them without asking
  // first whether DAV is configured.
  EXPECT_TRUE(entry->calendar->get_calendars()->empty());
  EXPECT_TRUE(entry->contacts->get_contacts("x")->empty());
  EXPECT_EQ(entry->calendar->delete_event("c", "u", {}).error(), "not configured");
  EXPECT_EQ(entry->contacts->create_contact("b", {}).error(), "not configured");
}

TEST(Registry, FailedHttpClientLeavesBothSidesNotConfigured) {
  test::FakeFactories fake;
  // Both URLs are set below, so the failed client is the only reason left for the sides to lack
  // DAV. The mail backend does not depend on it.
  fake.http_fails = true;
  AccountMap map;
  bridge_register_account(map, account("a", "https://x", "https://y"), fake.factories);
  const AccountEntry* entry = bridge_find_account(map, "a");
  EXPECT_EQ(dynamic_cast<test::FakeDav*>(entry->calendar.get()), nullptr);
  EXPECT_EQ(dynamic_cast<test::FakeDav*>(entry->contacts.get()), nullptr);
  EXPECT_NE(entry->mail, nullptr);
}

TEST(Registry, ReplacingAnIdDropsTheOldBackends) {
  test::FakeFactories fake;
  AccountMap map;
  bridge_register_account(map, account("a", std::nullopt, std::nullopt), fake.factories);
  // A weak pointer does not keep the backend alive, so it expires only if the map held the last
  // reference and replacing the entry released it.
  std::weak_ptr<mail::MailBackend> old_mail = bridge_find_account(map, "a")->mail;
  auto second = account("a", std::nullopt, std::nullopt);
  second.name = "Second";
  EXPECT_EQ(bridge_register_account(map, second, fake.factories), "a");
  EXPECT_EQ(map.size(), 1u);
  EXPECT_TRUE(old_mail.expired());
  EXPECT_EQ(bridge_find_account(map, "a")->config.name, "Second");
}

TEST(Registry, FindIsCaseSensitiveAndListReturnsEveryEntry) {
  test::FakeFactories fake;
  AccountMap map;
  EXPECT_TRUE(bridge_list_accounts(map).empty());
  bridge_register_account(map, account("abc", std::nullopt, std::nullopt), fake.factories);
  bridge_register_account(map, account("def", std::nullopt, std::nullopt), fake.factories);
  EXPECT_EQ(bridge_find_account(map, "ABC"), nullptr);
  EXPECT_NE(bridge_find_account(map, "abc"), nullptr);
  EXPECT_EQ(bridge_list_accounts(map).size(), 2u);
}

}  // namespace
}  // namespace zelvo::app
