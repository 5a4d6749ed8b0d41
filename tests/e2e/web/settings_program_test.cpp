// The settings of the program against the real peers: an account added in the external accounts
// tab lists its Dovecot mailboxes in the mail side and its Radicale calendars and address books in
// the DAV test; removing one asks first and then takes its row, its cache file and its keyring
// secrets; the autostart switch writes and removes the desktop entry and reads it back; a changed
// password reaches the keyring (and the page's memory) as the password mode says. Each test has a
// keyring of its own: the program keeps the remembered password under one key.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e/host/app_driver.h"
#include "e2e/web/radicale_dav.h"
#include "e2e/web/signed_in_program.h"
#include "support/command.h"
#include "support/dovecot_env.h"
#include "support/own_peer.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string test_name() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// How many of the collections Radicale lists in HOME (as USER) are of RESOURCE_TYPE.
size_t collections_of(const std::string& user, const std::string& password, const std::string& home,
                      const std::string& resource_type) {
  const std::string answer =
      dav_as(user, password, "PROPFIND", home,
             "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
             "<D:resourcetype/></D:prop></D:propfind>",
             "application/xml; charset=utf-8", {"Depth: 1"});
  EXPECT_EQ(status_of(answer), "207") << answer;
  const std::string body = body_of(answer);
  const std::regex type("<[A-Za-z0-9]*:?" + resource_type + "\\s*/>");
  return static_cast<size_t>(
      std::distance(std::sregex_iterator(body.begin(), body.end(), type), std::sregex_iterator()));
}

class SettingsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(keyring_.start());
    trust_dovecot_ca();
    fs::remove_all(home_);
  }

  void TearDown() override {
    app_.reset();
    for (const std::string& url : dav_made_) {
      dav_as(radicale("USER2"), radicale("PASS2"), "DELETE", url);
    }
    if (!HasFailure()) fs::remove_all(home_);
  }

  // Starts (or restarts) the program on this test's home and keyring.
  void start() {
    app_.reset();
    AppOptions o = dovecot_program_options();
    o.home = home_;
    o.env["DBUS_SESSION_BUS_ADDRESS"] = keyring_.value("DBUS_SESSION_BUS_ADDRESS");
    app_ = std::make_unique<AppUnderTest>(o);
    ASSERT_TRUE(wait_for_log(*app_, "app.mount complete", kWaitLimit)) << app_->stderr_text();
  }

  // Signs in through the form with the password mode MODE chosen; the main layout shows.
  void sign_in(const std::string& user, const std::string& password, const std::string& mode) {
    ASSERT_TRUE(submit_login_form_as(*app_, kWaitLimit, user, password, mode)) << log();
    ASSERT_TRUE(app_->wait_true("main", "return !!document.querySelector('.sidebar')", kWaitLimit))
        << log();
  }

  // Clicks the element SELECTOR names once it is there (in one step: a list that is read again
  // may take it away for a moment).
  void click(const std::string& selector) {
    ASSERT_TRUE(app_->wait_true("main",
                                "const el = document.querySelector(" + json(selector).dump() +
                                    "); if (!el) return false; el.click(); return true;",
                                kWaitLimit))
        << selector << "\n"
        << log();
  }

  // Types VALUE into the input SELECTOR names, as a user does.
  void type(const std::string& selector, const std::string& value) {
    const std::string el = "document.querySelector(" + json(selector).dump() + ")";
    ASSERT_TRUE(app_->wait_true("main", "return !!" + el, kWaitLimit)) << selector;
    app_->eval("main", "const el = " + el + "; el.value = " + json(value).dump() +
                           "; el.dispatchEvent(new Event('input', { bubbles: true })); "
                           "return null;");
  }

  // The text of the element SELECTOR names ("" when there is none).
  std::string text(const std::string& selector) {
    return app_
        ->eval("main", "return document.querySelector(" + json(selector).dump() +
                           ")?.textContent.trim() ?? ''")
        .get<std::string>();
  }

  bool shows(const std::string& selector) {
    return app_->eval("main", "return !!document.querySelector(" + json(selector).dump() + ")") ==
           json(true);
  }

  // Opens the settings on the tab ID.
  void open_tab(const std::string& id) {
    app_->eval("main", "location.hash = '#/settings'; return null;");
    click("[data-tab=\"" + id + "\"]");
    ASSERT_TRUE(app_->wait_true(
        "main", "return !!document.querySelector('.settings-tab.active[data-tab=\"" + id + "\"]')",
        kWaitLimit));
  }

  // What the keyring holds under the program's service and KEY; exit status 1 when nothing.
  CommandResult keyring(const std::string& key) {
    return run_command({"secret-tool", "lookup", "service", "zelvo-desktop", "username", key}, "",
                       {"DBUS_SESSION_BUS_ADDRESS=" + keyring_.value("DBUS_SESSION_BUS_ADDRESS")});
  }

  std::string log() { return app_ ? console_log(*app_) : ""; }

  const std::string tag_ = std::to_string(::getpid());
  const fs::path home_ = fs::temp_directory_path() / ("zelvo-settings-" + tag_ + "-" + test_name());
  OwnPeer keyring_{"keyring", "settings-" + test_name()};
  std::unique_ptr<AppUnderTest> app_;
  std::vector<std::string> dav_made_;  // collections of Radicale's second user, removed at the end
};

TEST_F(SettingsProgram, AnAddedAccountShowsItsMailboxesAndItsDavCollections) {
  // Dovecot and Radicale know the same second user with the same password.
  const std::string user = peer_value("dovecot", "USER2");
  const std::string password = peer_value("dovecot", "PASS2");
  ASSERT_EQ(user, radicale("USER2"));
  ASSERT_EQ(password, radicale("PASS2"));
  const std::string home = radicale("DAV_URL") + user + "/";
  const std::string calendar = home + "settings-cal-" + tag_ + "/";
  const std::string book = home + "settings-book-" + tag_ + "/";
  const std::string calendar_name = "Settings calendar " + tag_;
  const std::string book_name = "Settings book " + tag_;
  dav_made_ = {calendar, book};
  ASSERT_EQ(status_of(dav_as(user, password, "MKCALENDAR", calendar, calendar_body(calendar_name))),
            "201");
  ASSERT_EQ(status_of(dav_as(user, password, "MKCOL", book, address_book_body(book_name))), "201");

  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(
      sign_in(peer_value("vexmo", "USER"), peer_value("vexmo", "PASS"), "none"));
  ASSERT_NO_FATAL_FAILURE(open_tab("externalaccounts"));
  ASSERT_TRUE(app_->wait_true(
      "main", "return !!document.querySelector('[data-bridge=\"connected\"]')", kWaitLimit));
  click("[data-action=\"add-account\"]");
  const json fields = {{"name", "Settings work"},  {"email", user + "@example.org"},
                       {"username", user},         {"password", password},
                       {"imap_host", "127.0.0.1"}, {"imap_port", std::to_string(dovecot_port())},
                       {"caldav_url", home},       {"carddav_url", home}};
  for (const auto& [key, value] : fields.items()) {
    ASSERT_NO_FATAL_FAILURE(type("[data-field=\"" + key + "\"]", value.get<std::string>()));
  }
  click("[data-part=\"external-accounts\"] form button[type=\"submit\"]");
  const std::string row = "[data-part=\"external-accounts\"] [data-account]";
  ASSERT_TRUE(app_->wait_true("main",
                              "return document.querySelector('" + row +
                                  "')?.textContent.includes('Settings work') ?? false",
                              kWaitLimit))
      << text("[data-part=\"external-accounts\"]") << log();
  EXPECT_EQ(text("[data-part=\"external-accounts\"] [role=\"status\"]"), "Account added!");
  const std::string id =
      app_->eval("main", "return document.querySelector('" + row + "').dataset.account")
          .get<std::string>();

  // The DAV test in the account's editor lists what Radicale holds for the user.
  click(row);
  click("[data-action=\"test-dav\"]");
  ASSERT_TRUE(app_->wait_true(
      "main", "return !!document.querySelector('[data-probe=\"address-books\"]')", kWaitLimit))
      << text(".dav-probe") << log();
  const size_t calendars = collections_of(user, password, home, "calendar");
  const size_t books = collections_of(user, password, home, "addressbook");
  ASSERT_GE(calendars, 1u);
  ASSERT_GE(books, 1u);
  EXPECT_EQ(text("[data-probe=\"calendars\"]"),
            "Calendars discovered: " + std::to_string(calendars));
  EXPECT_EQ(text("[data-probe=\"address-books\"]"),
            "Address books discovered: " + std::to_string(books));
  const std::string probe = text("[data-part=\"dav-probe\"]");
  EXPECT_NE(probe.find(calendar_name), std::string::npos) << probe;
  EXPECT_NE(probe.find(book_name), std::string::npos) << probe;

  // The mail side lists the account with its mailboxes.
  app_->eval("main", "location.hash = '#/'; return null;");
  click("[data-test=\"external\"] [data-account=\"" + id + "\"]");
  ASSERT_TRUE(app_->wait_true(
      "main",
      "return document.querySelector('.mail-list-title')?.textContent === 'Settings work — INBOX'",
      kWaitLimit))
      << log();
  const std::string tree =
      "return [...document.querySelectorAll('.imap-folders .mail-folder')]"
      ".map((e) => e.dataset.path)";
  ASSERT_TRUE(app_->wait_true("main", tree + ".includes('Trash')", kWaitLimit))
      << app_->eval("main", tree);
  const json shown = app_->eval("main", tree);
  for (const std::string box : {"INBOX", "Sent", "Drafts", "Trash"}) {
    EXPECT_NE(std::find(shown.begin(), shown.end(), json(box)), shown.end()) << box << shown;
  }
}

TEST_F(SettingsProgram, RemovingAnAccountAsksFirstThenTakesItsCacheAndSecrets) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string id = add_dovecot_account(*app_, "Leaving", own_user("settings-remove"));
  ASSERT_FALSE(id.empty());
  const fs::path cache = app_->data_dir() / "zelvo" / "imap-cache" / (id + ".db");
  ASSERT_TRUE(until([&] { return fs::exists(cache); }, kWaitLimit)) << log();
  const std::string secret = "zelvo-account:" + id + ":password";
  ASSERT_EQ(keyring(secret).out, peer_value("dovecot", "ANY_USER_PASS"));
  // The ids of the accounts the native side lists.
  const auto listed = [&] {
    const json answer = app_->invoke("main", "imap_list_accounts");
    EXPECT_EQ(answer["ok"], true) << answer;
    json ids = json::array();
    for (const json& a : answer.value("value", json::array())) ids.push_back(a["id"]);
    return ids;
  };

  ASSERT_NO_FATAL_FAILURE(
      sign_in(peer_value("vexmo", "USER"), peer_value("vexmo", "PASS"), "none"));
  ASSERT_NO_FATAL_FAILURE(open_tab("externalaccounts"));
  click("[data-part=\"external-accounts\"] [data-account=\"" + id + "\"]");
  click("[data-action=\"remove-account\"]");
  ASSERT_TRUE(app_->wait_true("main", "return !!document.querySelector('[role=\"alertdialog\"]')",
                              kWaitLimit));
  EXPECT_EQ(text("[role=\"alertdialog\"] .confirm-message"),
            "Remove account \"Leaving\"? Its settings and cached mail on this computer are "
            "deleted.");
  click("[role=\"alertdialog\"] .dialog-footer .btn:not(.btn-danger)");
  ASSERT_TRUE(app_->wait_true("main", "return !document.querySelector('[role=\"alertdialog\"]')",
                              kWaitLimit));
  EXPECT_TRUE(shows("[data-action=\"remove-account\"]"));
  EXPECT_EQ(listed(), json::array({id}));
  EXPECT_TRUE(fs::exists(cache));
  EXPECT_EQ(keyring(secret).exit_code, 0);

  click("[data-action=\"remove-account\"]");
  click("[role=\"alertdialog\"] .dialog-footer .btn-danger");
  ASSERT_TRUE(app_->wait_true(
      "main",
      "return document.querySelector('[data-part=\"external-accounts\"]')?.textContent"
      ".includes('No external accounts configured') ?? false",
      kWaitLimit))
      << log();
  EXPECT_EQ(listed(), json::array());
  EXPECT_TRUE(until([&] { return !fs::exists(cache); }, kWaitLimit));
  const CommandResult gone = keyring(secret);
  EXPECT_NE(gone.exit_code, 0) << gone.out;
}

TEST_F(SettingsProgram, TheAutostartSwitchFollowsTheDesktopEntry) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(
      sign_in(peer_value("vexmo", "USER"), peer_value("vexmo", "PASS"), "none"));
  const fs::path entry = app_->config_dir() / "autostart" / "zelvo-all.desktop";
  const std::string box = "input[data-action=\"autostart\"]";
  const auto checked = [&](bool on) {
    return "return document.querySelector('" + box + "')?.checked === " + (on ? "true" : "false");
  };
  // Leaves the tab and comes back: the panel asks the host again.
  const auto reopen = [&] {
    ASSERT_NO_FATAL_FAILURE(open_tab("general"));
    ASSERT_NO_FATAL_FAILURE(open_tab("notifications"));
  };

  ASSERT_NO_FATAL_FAILURE(open_tab("notifications"));
  ASSERT_TRUE(app_->wait_true("main", checked(false), kWaitLimit));
  EXPECT_FALSE(fs::exists(entry));

  click(box);
  ASSERT_TRUE(until([&] { return fs::exists(entry); }, kWaitLimit)) << log();
  EXPECT_TRUE(app_->wait_true("main", checked(true), kWaitLimit));
  EXPECT_EQ(read_file(entry),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=zelvo-all\n"
            "Comment=zelvo-allstartup script\nExec=" +
                fs::canonical(web_program()).string() + " \nStartupNotify=false\nTerminal=false\n");

  click(box);
  ASSERT_TRUE(until([&] { return !fs::exists(entry); }, kWaitLimit)) << log();
  EXPECT_TRUE(app_->wait_true("main", checked(false), kWaitLimit));

  // The switch shows the entry as it is on disk, whoever made or removed it.
  fs::create_directories(entry.parent_path());
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=zelvo-all\n";
  ASSERT_NO_FATAL_FAILURE(reopen());
  EXPECT_TRUE(app_->wait_true("main", checked(true), kWaitLimit));
  fs::remove(entry);
  ASSERT_NO_FATAL_FAILURE(reopen());
  EXPECT_TRUE(app_->wait_true("main", checked(false), kWaitLimit));
}

// A user of the test's own signs in with MODE and changes the password in the settings.
class PasswordChange : public SettingsProgram {
 protected:
  void change_password(const std::string& mode) {
    control("user", {{"name", user_}, {"password", old_}});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(sign_in(user_, old_, mode));
    ASSERT_NO_FATAL_FAILURE(open_tab("password"));
    type("#pw-current", old_);
    type("#pw-new", new_);
    type("#pw-confirm", new_);
    click(".password-form button[type=\"submit\"]");
    ASSERT_TRUE(app_->wait_true("main",
                                "return document.querySelector('.password-form [role=\"status\"]')"
                                "?.textContent.trim() === 'Your password has been changed.'",
                                kWaitLimit))
        << text(".password-form [role=\"status\"]") << log();
  }

  // The passwords of the user's sign-ins that the server took since SEQ, in order.
  std::vector<std::string> sign_ins_since(long seq) {
    std::vector<std::string> passwords;
    for (const json& e : control("log?since=" + std::to_string(seq))) {
      if (e.value("path", "").rfind("/VEXMOLogin", 0) != 0) continue;
      std::string name;
      std::string password;
      for (const json& q : e["query"]) {
        if (q[0] == "userName") name = q[1];
        if (q[0] == "password") password = q[1];
      }
      if (name == user_) passwords.push_back(password);
    }
    return passwords;
  }

  const std::string user_ = "pwchange" + tag_ + test_name();
  const std::string old_ = "old-secret-" + tag_;
  const std::string new_ = "new-secret-" + tag_;
};

TEST_F(PasswordChange, PersistentKeepsTheNewPasswordInTheKeyringForTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(change_password("persistent"));
  EXPECT_TRUE(until([&] { return keyring("zelvo-password").out == new_; }, kWaitLimit))
      << keyring("zelvo-password").out;
  // The next start signs in by itself with what the keyring holds.
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(
      app_->wait_true("main", "return " + store("auth") + ".isLoggedIn === true", kWaitLimit))
      << log();
}

TEST_F(PasswordChange, SessionKeepsTheNewPasswordInMemoryOnly) {
  ASSERT_NO_FATAL_FAILURE(change_password("session"));
  EXPECT_NE(keyring("zelvo-password").exit_code, 0);
  // A lost session comes back with the new password the page kept.
  const long seq = last_seq();
  control("expire", {{"user", user_}});
  EXPECT_TRUE(
      until([&] { return sign_ins_since(seq) == std::vector<std::string>{new_}; }, kWaitLimit))
      << log();
  EXPECT_NE(keyring("zelvo-password").exit_code, 0);
}

TEST_F(PasswordChange, NoneKeepsItNowhere) {
  ASSERT_NO_FATAL_FAILURE(change_password("none"));
  EXPECT_NE(keyring("zelvo-password").exit_code, 0);
  // A lost session cannot come back: the page kept no password.
  const long seq = last_seq();
  control("expire", {{"user", user_}});
  ASSERT_TRUE(wait_for_log(*app_, "[recover] Tier-2 skipped", kWaitLimit)) << log();
  EXPECT_TRUE(sign_ins_since(seq).empty());
}

}  // namespace
}  // namespace zelvo::test
