// The files view of the program against the groupware test server, with stand-ins for zenity and
// the desktop's launchers first on PATH and a display of its own: Download saves the server's bytes
// where the save dialog says through the real download_to_disk, View hands the downloaded copy to
// the launcher through the real download_and_open, and a public link's copy button puts the link
// on the display's clipboard through the real copy_to_clipboard.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/host/app_driver.h"
#include "e2e/web/signed_in_program.h"
#include "integration/files/stub_programs.h"
#include "platform/codec/base64.h"
#include "support/command.h"
#include "support/own_peer.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Bytes that a text conversion on the way would change.
const std::string kBytes = std::string("line one\r\n\x00\x01\xfe\xff", 14) + "last line\n";

class FilesProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display starts first because its DISPLAY value goes into the program's environment
    // below. A failed assertion here skips the test body, but TearDown() still runs.
    ASSERT_TRUE(display_.start());
    fs::remove_all(home_);
    fs::create_directories(stub_dir_);
    fs::create_directories(downloads_);
    for (const char* launcher : {"xdg-open", "gio", "gnome-open", "kde-open"}) {
      stubs_.add(launcher, 0);
    }
    // The dialog's answer differs from the server's name report.txt, so a file found under it
    // shows that the program used the path the dialog gave.
    stubs_.add("zenity", 0, (downloads_ / "saved report.txt").string());

    control("user", {{"name", user_}, {"password", password_}});
    // The user must exist before a file is written for it. The content holds the bytes FE and FF,
    // which are not valid UTF-8 and cannot stand in JSON text, hence base64.
    control("files/write", {{"user", user_},
                            {"path", "report.txt"},
                            {"base64", platform::codec::base64_encode(std::string_view(kBytes))},
                            {"quiet", true}});

    AppOptions o;
    o.program = web_program();
    o.home = home_;
    const char* path = std::getenv("PATH");
    o.env = {{"DBUS_SESSION_BUS_ADDRESS", peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS")},
             {"DISPLAY", display_.value("DISPLAY")},
             {"PATH", stub_dir_.string() + ":" + (path ? path : "/usr/bin:/bin")}};
    app_ = std::make_unique<AppUnderTest>(o);
    ASSERT_TRUE(wait_for_log(*app_, "app.mount complete", kWaitLimit)) << app_->stderr_text();
    ASSERT_TRUE(submit_login_form_as(*app_, kWaitLimit, user_, password_, "none"));
    ASSERT_TRUE(app_->wait_true("main", "return !!document.querySelector('.sidebar')", kWaitLimit))
        << log();
    app_->eval("main", "location.hash = '#/files'; return null;");
    ASSERT_TRUE(
        app_->wait_true("main", "return !!document.querySelector('" + kItem + "')", kWaitLimit))
        << log();
  }

  void TearDown() override {
    // The program stops before its folders are deleted; after a failure they stay on disk.
    app_.reset();
    if (!HasFailure()) {
      fs::remove_all(home_);
      fs::remove_all(stub_dir_);
      fs::remove_all(downloads_);
    }
  }

  // Opens the item's context menu and picks the entry LABEL.
  void menu(const std::string& label) {
    app_->eval("main", "document.querySelector('" + kItem + R"JS(').dispatchEvent(
        new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 200, clientY: 200 }));
      return null;)JS");
    // JSON quoting makes the label a valid JavaScript string. The whole trimmed text must match,
    // so "View" would not pick "View in browser"; without a match find() gives undefined and the
    // wait goes on.
    const std::string entry =
        "[...document.querySelectorAll('.context-menu [role=\"menuitem\"]')].find((e) => "
        "e.textContent.trim() === " +
        json(label).dump() + ")";
    ASSERT_TRUE(app_->wait_true("main", "return !!" + entry, kWaitLimit)) << label;
    app_->eval("main", entry + ".click(); return null;");
  }

  // The recorded calls of the stand-ins, once there are COUNT of them.
  std::vector<std::string> calls(size_t count) {
    // ASSERT macros need a void function, so a timeout is recorded with EXPECT and the lines seen
    // so far are returned, perhaps fewer than asked for. Callers check the size before they index.
    std::vector<std::string> lines;
    EXPECT_TRUE(until(
        [&] {
          lines = stubs_.calls();
          return lines.size() >= count;
        },
        kWaitLimit))
        << log();
    return lines;
  }

  std::string log() { return app_ ? console_log(*app_) : ""; }

  const std::string kItem = ".file-item[data-path=\"/report.txt\"]";
  // Fields are initialised in the order they are declared, so tag_ must stand before the password,
  // paths and display built from it, and stub_dir_ before stubs_.
  const std::string tag_ = std::to_string(::getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string user_ = "files" + std::to_string(::getpid()) +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string password_ = "files-secret-" + tag_;
  const fs::path home_ = fs::temp_directory_path() / ("zelvo-files-" + tag_);
  const fs::path stub_dir_ = fs::temp_directory_path() / ("zelvo-files-stubs-" + tag_);
  const fs::path downloads_ = fs::temp_directory_path() / ("zelvo-files-saved-" + tag_);
  OwnPeer display_{"xvfb", "files-" + tag_};
  StubPrograms stubs_{stub_dir_.string()};
  std::unique_ptr<AppUnderTest> app_;
};

TEST_F(FilesProgram, DownloadSavesTheServersBytesWhereTheDialogSays) {
  ASSERT_NO_FATAL_FAILURE(menu("Download"));
  const fs::path saved = downloads_ / "saved report.txt";
  ASSERT_TRUE(until([&] { return read_file(saved) == kBytes; }, kWaitLimit))
      << read_file(saved).size() << "\n"
      << log();
  const std::vector<std::string> seen = calls(1);
  ASSERT_EQ(seen.size(), 1u);
  // A recorded call is the program's name followed by each argument in brackets. rfind with
  // position 0 is a prefix test, so the arguments between the first two and the last stay
  // unchecked.
  EXPECT_EQ(seen[0].rfind("zenity [--file-selection] [--save]", 0), 0u) << seen[0];
  EXPECT_TRUE(seen[0].ends_with("report.txt]")) << seen[0];
}

TEST_F(FilesProgram, ViewHandsTheDownloadedCopyToTheLauncher) {
  ASSERT_NO_FATAL_FAILURE(menu("View in browser"));
  const fs::path viewed = app_->tmp_dir() / "zelvo" / "ViewFiles" / "report.txt";
  // Waiting for the launcher's call first means the copy is read only after its path was handed
  // over, when it has to be complete.
  const std::vector<std::string> seen = calls(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "xdg-open [" + viewed.string() + "]");
  EXPECT_EQ(read_file(viewed), kBytes);
}

TEST_F(FilesProgram, CopyLinkPutsThePublicLinkOnTheClipboard) {
  ASSERT_NO_FATAL_FAILURE(menu("Share"));
  const std::string toggle = "document.querySelector('.share-dialog input[name=\"public-link\"]')";
  ASSERT_TRUE(app_->wait_true("main", "return !!" + toggle, kWaitLimit)) << log();
  app_->eval("main", toggle + ".click(); return null;");
  // While the field is missing, ?. gives undefined, and !! also treats an empty value as not
  // ready, so the link is read only once it is filled in.
  const std::string link = "document.querySelector('.share-dialog [data-link=\"public\"]')?.value";
  ASSERT_TRUE(app_->wait_true("main", "return !!" + link, kWaitLimit)) << log();
  const std::string shown = app_->eval("main", "return " + link).get<std::string>();
  // the server holds the link's access password; the link names the user's file
  const json state = control("files/state?user=" + user_);
  EXPECT_EQ(state["attrs"]["report.txt"].value("accessPwd", "").size(), 8u) << state.dump();
  // The link must be the server's address, then "/~", the user and "@", and end in "/report.txt";
  // what lies between is left open.
  EXPECT_EQ(shown.rfind(peer_value("vexmo", "HTTP_URL") + "/~" + user_ + "@", 0), 0u) << shown;
  EXPECT_TRUE(shown.ends_with("/report.txt")) << shown;

  app_->eval("main",
             "document.querySelector('.share-dialog [data-copy=\"public\"]').click(); "
             "return null;");
  CommandResult pasted;
  EXPECT_TRUE(until(
      [&] {
        // Reads the clipboard of the fixture's own display, not the desktop's. The click returns
        // before the copy need be done, so a failing exit code or other text just means another
        // try.
        pasted = run_command({"xclip", "-o", "-selection", "clipboard"}, "",
                             {"DISPLAY=" + display_.value("DISPLAY")});
        return pasted.exit_code == 0 && pasted.out == shown;
      },
      kWaitLimit))
      << pasted.out << pasted.err << log();
}

}  // namespace
}  // namespace zelvo::test
