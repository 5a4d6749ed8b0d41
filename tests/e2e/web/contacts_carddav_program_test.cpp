// A CardDAV address book on Radicale in the program's contacts view: a contact created, changed and
// deleted through the view's editor and the program's real `carddav_*` commands; after each the
// view's list shows the change, also once it has read the book again from the native side, and
// Radicale itself holds it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "e2e/host/app_driver.h"
#include "e2e/web/radicale_dav.h"
#include "e2e/web/signed_in_program.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class ContactsCarddavProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(home_);
    ASSERT_EQ(status_of(dav("MKCOL", book_, address_book_body(book_name_))), "201");

    AppOptions options;
    options.program = web_program();
    options.home = home_;
    options.env = {{"DBUS_SESSION_BUS_ADDRESS", peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS")}};
    app_ = std::make_unique<AppUnderTest>(options);
    ASSERT_TRUE(wait_for_log(*app_, "app.mount complete", kWaitLimit)) << app_->stderr_text();
    const json config = {{"name", "Dav"},
                         {"email", radicale("USER") + "@example.org"},
                         {"imap_host", ""},
                         {"carddav_url", radicale("DAV_URL") + radicale("USER") + "/"},
                         {"username", radicale("USER")},
                         {"password", radicale("PASS")}};
    const json added = app_->invoke("main", "imap_add_account", {{"config", config}});
    ASSERT_EQ(added["ok"], true) << added;
    ASSERT_TRUE(submit_login_form(*app_, kWaitLimit));
    ASSERT_TRUE(app_->wait_true("main", "return !!document.querySelector('.sidebar')", kWaitLimit))
        << log();
  }

  void TearDown() override {
    dav("DELETE", book_);
    app_.reset();
    if (!HasFailure()) fs::remove_all(home_);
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

  // Types VALUE into the editor's field TEST_ID.
  void type(const std::string& test_id, const std::string& value) {
    const std::string el =
        "document.querySelector('[data-test=\"contact-editor\"] [data-test=\"" + test_id + "\"]')";
    ASSERT_TRUE(app_->wait_true("main", "return !!" + el, kWaitLimit)) << test_id;
    app_->eval("main", "const el = " + el + "; el.value = " + json(value).dump() +
                           "; el.dispatchEvent(new Event('input', { bubbles: true })); "
                           "return null;");
  }

  // Saves the open editor; it closes once the store took the contact.
  void save_editor() {
    click("[data-test=\"contact-editor\"] [data-test=\"save\"]");
    ASSERT_TRUE(app_->wait_true(
        "main", "return !document.querySelector('[data-test=\"contact-editor\"]')", kWaitLimit))
        << app_->eval("main",
                      "return document.querySelector('[data-test=\"contact-editor\"]')"
                      "?.textContent ?? ''")
        << log();
  }

  // The folder of the book in the contacts tree, as a selector.
  std::string book_folder() {
    const std::string find =
        "return [...document.querySelectorAll('.contacts-folder')].find((e) => "
        "e.textContent.includes(" +
        json(book_name_ + " (Dav)").dump() + "))?.dataset.path ?? ''";
    std::string path;
    EXPECT_TRUE(until(
        [&] {
          path = app_->eval("main", find).get<std::string>();
          return !path.empty();
        },
        kWaitLimit))
        << log();
    return ".contacts-folder[data-path=\"" + path + "\"]";
  }

  // Opens the book; its list is read from the native side.
  void open_book() {
    app_->eval("main", "location.hash = '#/contacts'; return null;");
    const std::string folder = book_folder();
    click(folder);
    ASSERT_TRUE(app_->wait_true("main",
                                "return document.querySelector(" + json(folder).dump() +
                                    ")?.getAttribute('aria-current') === 'page'",
                                kWaitLimit));
  }

  // The names on the list's cards (first and last name), in order.
  json names() {
    return app_->eval("main",
                      "return [...document.querySelectorAll('[data-test=\"contact-card\"]')]"
                      ".map((e) => [...e.querySelectorAll('.contact-card-name span')]"
                      ".map((s) => s.textContent.trim()).filter(Boolean).join(' '))");
  }

  bool names_are(const json& expected) {
    return until([&] { return names() == expected; }, kWaitLimit);
  }

  // How many times the page read the book from the native side so far.
  size_t book_reads() {
    const std::string text = log();
    const std::string line = "contacts of " + book_name_ + " in ";
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  }

  // After a change the page reads the book again twice; true once it has.
  bool read_again_since(size_t reads) {
    return until([&] { return book_reads() >= reads + 2; }, kWaitLimit);
  }

  // The book's cards as Radicale serves them.
  std::string stored() {
    const std::string answer = dav("GET", book_);
    EXPECT_EQ(status_of(answer), "200") << answer;
    return body_of(answer);
  }

  std::string log() { return app_ ? console_log(*app_) : ""; }

  const std::string unique_ = std::to_string(::getpid()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const fs::path home_ = fs::temp_directory_path() / ("zelvo-carddav-page-" + unique_);
  const std::string book_ = radicale("DAV_URL") + radicale("USER") + "/book-" + unique_ + "/";
  const std::string book_name_ = "Book " + unique_;
  std::unique_ptr<AppUnderTest> app_;
};

TEST_F(ContactsCarddavProgram, CreatesChangesAndDeletesAContactThroughTheEditor) {
  ASSERT_NO_FATAL_FAILURE(open_book());
  ASSERT_TRUE(names_are(json::array())) << names();

  size_t reads = book_reads();
  click("[data-test=\"add-contact\"]");
  type("first-name", "Ida");
  type("last-name", "Igel");
  type("email", "ida@example.org");
  ASSERT_NO_FATAL_FAILURE(save_editor());
  ASSERT_TRUE(names_are({"Ida Igel"})) << names() << log();
  ASSERT_TRUE(read_again_since(reads)) << log();
  ASSERT_TRUE(names_are({"Ida Igel"})) << names() << log();
  const std::string uid =
      app_->eval("main",
                 "return document.querySelector('[data-test=\"contact-card\"]').dataset.uid")
          .get<std::string>();
  ASSERT_FALSE(uid.empty());
  std::string card = stored();
  EXPECT_NE(card.find("FN:Ida Igel"), std::string::npos) << card;
  EXPECT_NE(card.find("ida@example.org"), std::string::npos) << card;
  EXPECT_NE(card.find("UID:" + uid), std::string::npos) << card;

  reads = book_reads();
  click("[data-test=\"contact-card\"][data-uid=\"" + uid + "\"]");
  click("[data-test=\"contact-details\"] [data-test=\"edit\"]");
  type("last-name", "Igelmann");
  type("display-name", "Ida Igelmann");
  type("organization", "Zoo");
  ASSERT_NO_FATAL_FAILURE(save_editor());
  ASSERT_TRUE(names_are({"Ida Igelmann"})) << names() << log();
  ASSERT_TRUE(read_again_since(reads)) << log();
  ASSERT_TRUE(names_are({"Ida Igelmann"})) << names() << log();
  card = stored();
  EXPECT_NE(card.find("FN:Ida Igelmann"), std::string::npos) << card;
  EXPECT_NE(card.find("N:Igelmann;Ida;"), std::string::npos) << card;
  EXPECT_NE(card.find("ORG:Zoo"), std::string::npos) << card;
  EXPECT_EQ(card.find("FN:Ida Igel\r\n"), std::string::npos) << card;

  reads = book_reads();
  click("[data-test=\"contact-card\"][data-uid=\"" + uid + "\"]");
  click("[data-test=\"contact-details\"] [data-test=\"delete\"]");
  click("[role=\"alertdialog\"] .dialog-footer .btn-danger");
  ASSERT_TRUE(names_are(json::array())) << names() << log();
  ASSERT_TRUE(read_again_since(reads)) << log();
  ASSERT_TRUE(names_are(json::array())) << names() << log();
  EXPECT_TRUE(until([&] { return stored().find(uid) == std::string::npos; }, kWaitLimit))
      << stored();
}

}  // namespace
}  // namespace zelvo::test
