// Account settings as the page sends them: each key read on its own, with its default when it is
// missing or of another kind.
#include "commands/imap_account_commands_page_config.h"

#include <gtest/gtest.h>

namespace zelvo::commands {
namespace {

using nlohmann::json;
using records::AccountConfig;

constexpr const char* kId = "3f2b8c1e-6a4d-4e8f-9b1a-0c2d3e4f5a6b";

// The settings expected when the page supplies nothing usable. Tests copy them, change what a page
// should affect and compare the whole record, so a value that lands in the wrong field is noticed
// as well.
AccountConfig defaults() {
  AccountConfig c;
  c.id = kId;
  c.imap_tls = true;
  c.smtp_tls = true;
  return c;
}

TEST(PageConfig, AFullObjectIsTakenKeyByKey) {
  json page = {{"name", "Work"},
               {"email", "ann@example.org"},
               {"imap_host", "imap.example.org"},
               {"imap_port", 993},
               {"smtp_host", "smtp.example.org"},
               {"smtp_port", 587},
               {"caldav_url", "https://dav.example.org/cal"},
               {"carddav_url", "https://dav.example.org/card"},
               {"username", "ann"},
               {"password", "pw"},
               {"oauth2_token", "tok"},
               {"oauth2_refresh_token", "ref"},
               {"oauth2_token_expires_at", 18446744073709551615u},
               {"oauth2_client_id", "cid"},
               {"oauth2_client_secret", "cs"},
               {"oauth2_token_url", "https://t.example.org"},
               {"smime_p12_path", "/k.p12"},
               {"smime_p12_password", "p12"}};
  AccountConfig expected = defaults();
  expected.name = "Work";
  expected.email = "ann@example.org";
  expected.imap_host = "imap.example.org";
  expected.imap_port = 993;
  expected.smtp_host = "smtp.example.org";
  expected.smtp_port = 587;
  expected.caldav_url = "https://dav.example.org/cal";
  expected.carddav_url = "https://dav.example.org/card";
  expected.username = "ann";
  expected.password = "pw";
  expected.oauth2_token = "tok";
  expected.oauth2_refresh_token = "ref";
  // The largest unsigned 64-bit number: it must be read as an unsigned integer, since a signed
  // type cannot hold it and a double would round it up.
  expected.oauth2_token_expires_at = 18446744073709551615u;
  expected.oauth2_client_id = "cid";
  expected.oauth2_client_secret = "cs";
  expected.oauth2_token_url = "https://t.example.org";
  expected.smime_p12_path = "/k.p12";
  expected.smime_p12_password = "p12";
  EXPECT_EQ(account_config_from_page(page, kId), expected);
}

// A page that is null, a text, an array or a number is no error: it gives the defaults, still with
// the id passed by the caller.
TEST(PageConfig, AnythingButAnObjectGivesEmptySettingsWithTlsOn) {
  for (const json& page : {json(nullptr), json("text"), json::array({1, 2}), json(5)}) {
    EXPECT_EQ(account_config_from_page(page, kId), defaults()) << page;
  }
}

TEST(PageConfig, EachKindOfFieldHasItsOwnFallback) {
  struct Case {
    json page;
    // Applies the one change the page should cause to a copy of the defaults. An empty body means
    // the page's value must leave no trace.
    std::function<void(AccountConfig&)> expect;
  };
  // An unfit number is dropped, not converted: port 70000 must not wrap to 4464, -1 must not
  // become 65535 and 993.5 must not be cut to 993. Zero is a real value for ports and for the
  // expiry time, distinct from a missing one. The id comes from the caller even if the page sends
  // another, and TLS stays on when the page says false.
  const std::vector<Case> cases = {
      // Texts that may be empty stay present; URLs and OAuth texts do not.
      {{{"imap_host", ""}}, [](AccountConfig& c) { c.imap_host = ""; }},
      {{{"smime_p12_password", ""}}, [](AccountConfig& c) { c.smime_p12_password = ""; }},
      {{{"caldav_url", ""}, {"oauth2_token", ""}}, [](AccountConfig&) {}},
      {{{"name", 5}, {"password", nullptr}, {"imap_host", 1}}, [](AccountConfig&) {}},
      // Ports: a whole number that fits 16 bits; anything else is the backend's default.
      {{{"imap_port", 0}}, [](AccountConfig& c) { c.imap_port = 0; }},
      {{{"imap_port", 65535}}, [](AccountConfig& c) { c.imap_port = 65535; }},
      {{{"imap_port", 70000}}, [](AccountConfig&) {}},
      {{{"imap_port", "993"}}, [](AccountConfig&) {}},
      {{{"imap_port", -1}}, [](AccountConfig&) {}},
      {{{"imap_port", 993.5}}, [](AccountConfig&) {}},
      {{{"smtp_port", nullptr}}, [](AccountConfig&) {}},
      {{{"oauth2_token_expires_at", -5}}, [](AccountConfig&) {}},
      {{{"oauth2_token_expires_at", 0}}, [](AccountConfig& c) { c.oauth2_token_expires_at = 0; }},
      // Keys the page cannot set.
      {{{"id", "other"},
        {"account_type", "exchange"},
        {"vexmo_url", "https://v"},
        {"imap_tls", false},
        {"smtp_tls", false}},
       [](AccountConfig&) {}},
      // snake_case keys only.
      {{{"imapHost", "x"}, {"userName", "y"}}, [](AccountConfig&) {}},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so one change cannot carry over into the next.
    AccountConfig expected = defaults();
    c.expect(expected);
    EXPECT_EQ(account_config_from_page(c.page, kId), expected) << c.page;
  }
}

}  // namespace
}  // namespace zelvo::commands
