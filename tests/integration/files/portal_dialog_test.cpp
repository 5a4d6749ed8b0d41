// download_to_disk with the desktop portal's save dialog (a fake portal on a private bus): what
// the dialog is given, a cancel that fetches nothing, and a chosen file that arrives whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/files_commands.h"
#include "fake_portal.h"
#include "integration/proxy/test_http_server.h"
#include "stub_programs.h"
#include "support/scoped_env.h"
#include "unit/files/command_harness.h"

namespace zelvo::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Calls download_to_disk three times against one portal and one local server: a cancel, a chosen
// path, and a dialog that ends otherwise. The portal's recorded calls, the server's requests and
// the zenity stub's log show together which dialog was asked and whether anything was fetched. The
// steps depend on their order, because calls accumulate: the second is read at index 1, and
// zenity's log must stay empty until the third.
TEST(PortalSaveDialog, CancelFetchesNothingAndAChosenFileArrivesWhole) {
  test::TestHttpServer server;
  const auto server_error = server.start();
  ASSERT_FALSE(server_error) << *server_error;
  test::FakePortal portal;
  const auto portal_error = portal.start();
  ASSERT_FALSE(portal_error) << *portal_error;

  test::TempFolder folder;
  fs::create_directories(folder.path() + "/bin");
  fs::create_directories(folder.path() + "/home/Downloads");
  test::StubPrograms stubs(folder.path() + "/bin");
  // Acts as a user who picked a file in a folder that does not exist, so a run of zenity shows
  // both in the log and in a write error.
  stubs.add("zenity", 0, "/never/used");
  test::ScopedEnv path("PATH", stubs.dir());
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", portal.bus_address());
  test::ScopedEnv home("HOME", folder.path() + "/home");
  test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  // The second download goes over https, so the server's certificate has to verify against the
  // test's own CA.
  test::ScopedEnv ca("SSL_CERT_FILE", server.ca_file());

  test::CommandHarness harness;
  register_files_commands(harness.table);

  portal.answer_with(1, std::nullopt);
  const auto before = server.requests();
  auto cancelled = harness.call("download_to_disk", {{"url", server.http("/blob?size=10")},
                                                     {"suggestedFilename", "report.pdf"}});
  // A cancel is a success with an empty path, not an error.
  EXPECT_EQ(cancelled.value, json("")) << cancelled.error.value_or("");
  EXPECT_EQ(server.requests(), before);
  ASSERT_EQ(portal.calls().size(), 1u);
  EXPECT_EQ(portal.calls()[0].title, "");
  EXPECT_EQ(portal.calls()[0].current_name, "report.pdf");
  // The dialog opens in the home folder itself, although Downloads exists below it.
  EXPECT_EQ(portal.calls()[0].current_folder, folder.path() + "/home");

  const std::string chosen = folder.path() + "/home/Downloads/chosen.bin";
  portal.answer_with(0, chosen);
  auto saved = harness.call(
      "download_to_disk", {{"url", server.https("/blob?size=200000")}, {"suggestedFilename", ""}});
  ASSERT_EQ(saved.value, json(chosen)) << saved.error.value_or("");
  EXPECT_EQ(fs::file_size(chosen), 200000u);
  EXPECT_EQ(portal.calls()[1].current_name, "");
  EXPECT_TRUE(stubs.calls().empty()) << "zenity is only the fallback";

  // A portal that ends the dialog some other way hands over to zenity.
  portal.answer_with(2, std::nullopt);
  auto fallback = harness.call("download_to_disk",
                               {{"url", server.http("/blob?size=1")}, {"suggestedFilename", "x"}});
  EXPECT_EQ(stubs.calls().size(), 1u);
  // The error comes from writing to the path zenity printed, which shows that its answer was
  // really used.
  EXPECT_EQ(fallback.error, "write failed: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zelvo::commands
