// download_and_open, download_file_base64 and download_to_disk against a local HTTP(S) server,
// with stand-ins for the launcher and for zenity on PATH (the desktop portal is unreachable).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/files_commands.h"
#include "platform/codec/base64.h"
#include "stub_programs.h"
#include "support/local_http_test.h"
#include "support/scoped_env.h"
#include "unit/files/command_harness.h"

namespace zelvo::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The bytes that /blob?size=N serves.
std::string pattern(size_t size) {
  std::string out(size, '\0');
  // The bytes repeat every 251 positions, which does not divide the usual power-of-two buffer
  // sizes, so a lost, doubled or swapped block shows up in a comparison. The values run 0, 7, 14
  // and so on, and i = 36 gives 252 % 251 = 1. They include zero and values above 127, so text
  // handling would damage them.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7) % 251);
  return out;
}

// Gives each test its own folder tree and points the program search path, the temporary folder and
// the home folder into it. The commands then run against stub programs and leave the user's own
// files alone.
class DownloadCommandsTest : public test::LocalHttpTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp returns from that function alone; this wrapper stops here
    // as well, before the rest runs without a working server.
    ASSERT_NO_FATAL_FAILURE(LocalHttpTest::SetUp());
    ASSERT_FALSE(folder_.path().empty());
    // create_directory makes one level at a time, so "/home" has to come before "/home/.config".
    for (const char* sub : {"/bin", "/tmp", "/home", "/home/.config", "/Downloads"}) {
      fs::create_directory(folder_.path() + sub);
    }
    stubs_ = std::make_unique<test::StubPrograms>(folder_.path() + "/bin");
    // The search path holds nothing but the stubs, so a program that a test did not add cannot be
    // found, even if the machine has it.
    set_env("PATH", stubs_->dir());
    set_env("TMPDIR", folder_.path() + "/tmp");
    set_env("HOME", folder_.path() + "/home");
    // With this variable unset, user-dirs.dirs is looked up in .config under the home folder,
    // where a test below writes it.
    set_env("XDG_CONFIG_HOME", std::nullopt);
    // No socket exists at this address, so the portal cannot be reached and the save dialog falls
    // to zenity.
    set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder_.path() + "/no-bus");
    set_env("DISPLAY", std::nullopt);
    view_ = folder_.path() + "/tmp/zelvo/ViewFiles";
    register_files_commands(harness_.table);
  }

  std::string content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test::TempFolder folder_;
  std::unique_ptr<test::StubPrograms> stubs_;
  std::string view_;
  test::CommandHarness harness_;
};

TEST_F(DownloadCommandsTest, DownloadFileBase64AnswersTheBodyOfAnyStatus) {
  auto blob = harness_.call("download_file_base64", {{"url", server_->https("/blob?size=100000")}});
  ASSERT_TRUE(blob.value) << *blob.error;
  EXPECT_EQ(*blob.value, platform::codec::base64_encode(pattern(100000)));

  auto empty = harness_.call("download_file_base64", {{"url", server_->http("/bytes")}});
  EXPECT_EQ(empty.value, json(""));
  // An error status is not a failed download: the error page's body comes back encoded like any
  // other.
  auto missing = harness_.call("download_file_base64", {{"url", server_->http("/status/404")}});
  EXPECT_EQ(
      missing.value,
      json(platform::codec::base64_encode(std::string("<html><body>status 404</body></html>"))));

  auto untrusted = harness_.call("download_file_base64", {{"url", server_->self_signed("/echo")}});
  ASSERT_TRUE(untrusted.error);
  // rfind with position 0 can match at the very start only, so this checks a prefix. The rest of
  // the message, which gives the cause, is left open.
  EXPECT_EQ(untrusted.error->rfind(
                "error sending request for url (" + server_->self_signed("/echo") + "): ", 0),
            0u)
      << *untrusted.error;
  // An unsupported scheme fails while the request is built, hence "builder error" and not "error
  // sending request".
  auto ftp = harness_.call("download_file_base64", {{"url", "ftp://127.0.0.1/x"}});
  EXPECT_EQ(ftp.error->rfind("builder error for url (ftp://127.0.0.1/x)", 0), 0u);
}

TEST_F(DownloadCommandsTest, DownloadAndOpenWritesTheLastNameComponentAndOpensIt) {
  stubs_->add("xdg-open", 0);
  auto answer = harness_.call("download_and_open", {{"url", server_->http("/blob?size=5000")},
                                                    {"filename", "dir/sub/file.bin"},
                                                    {"mimeType", "application/octet-stream"},
                                                    {"program", "system"}});
  // The folders in "dir/sub/file.bin" are dropped, and the file lies directly in the view folder.
  ASSERT_EQ(answer.value, json(view_ + "/file.bin")) << answer.error.value_or("");
  EXPECT_EQ(content(view_ + "/file.bin"), pattern(5000));
  EXPECT_EQ(stubs_->calls(), std::vector<std::string>{"xdg-open [" + view_ + "/file.bin]"});

  auto failed = harness_.call(
      "download_and_open",
      {{"url", "http://127.0.0.1:1/x"}, {"filename", "never.bin"}, {"mimeType", "x/y"}});
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->rfind("error sending request for url (http://127.0.0.1:1/x): ", 0), 0u);
  // A download that fails to connect must leave no file behind.
  EXPECT_FALSE(fs::exists(view_ + "/never.bin"));
}

TEST_F(DownloadCommandsTest, DownloadToDiskCancelledSendsNoRequest) {
  // Exit code 1 is how zenity reports that the dialog was cancelled.
  stubs_->add("zenity", 1);
  const auto before = server_->requests();
  auto answer = harness_.call("download_to_disk", {{"url", server_->http("/blob?size=10&cancel")},
                                                   {"suggestedFilename", "file.bin"}});
  // Cancelling is answered with an empty path, not with an error.
  EXPECT_EQ(answer.value, json(""));
  // The whole request list is compared, which shows that the dialog comes before the download.
  EXPECT_EQ(server_->requests(), before) << "no request was made";
  ASSERT_EQ(stubs_->calls().size(), 1u);
  // Without user-dirs.dirs the dialog opens in the home folder.
  EXPECT_EQ(stubs_->calls()[0],
            "zenity [--file-selection] [--save] [--confirm-overwrite] "
            "[--filename=" +
                folder_.path() + "/home/file.bin]");
}

TEST_F(DownloadCommandsTest, DownloadToDiskWritesTheWholeFileWhereTheUserChose) {
  // This file moves the dialog's starting folder from the home folder to Downloads, as the
  // recorded --filename shows.
  std::ofstream(folder_.path() + "/home/.config/user-dirs.dirs")
      << "XDG_DOWNLOAD_DIR=\"" << folder_.path() << "/Downloads\"\n";
  const std::string chosen = folder_.path() + "/Downloads/big.bin";
  // The stub prints this path as the user's choice, and the command writes there.
  stubs_->add("zenity", 0, chosen);
  auto answer = harness_.call("download_to_disk", {{"url", server_->https("/blob?size=3000000")},
                                                   {"suggestedFilename", "big.bin"}});
  ASSERT_EQ(answer.value, json(chosen)) << answer.error.value_or("");
  EXPECT_EQ(content(chosen), pattern(3000000));
  EXPECT_EQ(stubs_->calls()[0],
            "zenity [--file-selection] [--save] [--confirm-overwrite] "
            "[--filename=" +
                folder_.path() + "/Downloads/big.bin]");

  // A 404 page is saved like any other body.
  auto not_found = harness_.call(
      "download_to_disk", {{"url", server_->http("/status/404")}, {"suggestedFilename", ""}});
  ASSERT_EQ(not_found.value, json(chosen));
  // The stub still names the same file, so the short page replaces the 3000000 bytes from before.
  // The exact comparison would fail if any of the old content remained.
  EXPECT_EQ(content(chosen), "<html><body>status 404</body></html>");
}

TEST_F(DownloadCommandsTest, DownloadToDiskFailures) {
  // The parent folder is missing, so the file cannot be created, whatever the server answers.
  const std::string unwritable = folder_.path() + "/no-such-folder/x.bin";
  stubs_->add("zenity", 0, unwritable);
  const auto before = server_->requests().size();
  auto write = harness_.call("download_to_disk", {{"url", server_->http("/blob?size=10&write")},
                                                  {"suggestedFilename", "x.bin"}});
  EXPECT_EQ(write.error, "write failed: No such file or directory (os error 2)");
  const auto after = server_->requests();
  ASSERT_EQ(after.size(), before + 1) << "the request was made";
  // The extra "write" in the query marks this request, so the last entry is known to be the one
  // made here.
  EXPECT_EQ(after.back(), "/blob?size=10&write");

  stubs_->add("zenity", 0, folder_.path() + "/Downloads/y.bin");
  auto send = harness_.call(
      "download_to_disk", {{"url", server_->self_signed("/echo")}, {"suggestedFilename", "y.bin"}});
  ASSERT_TRUE(send.error);
  EXPECT_EQ(send.error->rfind("download failed: error sending request for url (", 0), 0u)
      << *send.error;
  // The chosen file must not be created when the request fails on the certificate.
  EXPECT_FALSE(fs::exists(folder_.path() + "/Downloads/y.bin"));

  // With the stub gone and the portal unreachable, no dialog is left, and the command has to
  // report that as an error rather than as a cancellation.
  fs::remove(stubs_->dir() + "/zenity");
  auto no_dialog = harness_.call("download_to_disk",
                                 {{"url", server_->http("/echo")}, {"suggestedFilename", "z.bin"}});
  ASSERT_TRUE(no_dialog.error);
  EXPECT_NE(no_dialog.error->find("zenity cannot be started"), std::string::npos);
}

}  // namespace
}  // namespace zelvo::commands
