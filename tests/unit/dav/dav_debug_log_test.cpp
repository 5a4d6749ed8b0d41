// The CalDAV debug log: beside the other logs in the private log folder, owner-only, appended,
// without credentials written into URLs.
#include "dav/debug_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/scoped_env.h"

namespace zelvo::dav {
namespace {

TEST(CaldavDebugLog, AppendsToAnOwnerOnlyFileInThePrivateLogFolder) {
  const test::TempFolder folder;
  const std::string& dir = folder.path();
  const test::ScopedEnv tmpdir("TMPDIR", dir);
  EXPECT_EQ(dav::caldav_debug_log_path(), std::filesystem::path(dir) /
                                              ("zelvo-all-logs-" + std::to_string(::geteuid())) /
                                              "zelvo-all-caldav-debug.log");
  dav::caldav_debug_log("[a] url=https://user1:secret@dav.example.com/cal/\n");
  caldav_debug_log("[b] second\n");
  std::ifstream in(dav::caldav_debug_log_path());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[a] url=https://dav.example.com/cal/\n[b] second\n");
  struct stat st {};
  ASSERT_EQ(::stat(caldav_debug_log_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WithoutUrlCredentials, RemovesUserInformationOnly) {
  EXPECT_EQ(
      dav::without_url_credentials("x https://u:p@h/a and http://h2:80/b@c <href>https://v@h3/"
                                   "</href>"),
      "x https://h/a and http://h2:80/b@c <href>https://h3/</href>");
  EXPECT_EQ(dav::without_url_credentials("mailto:a@b no scheme"), "mailto:a@b no scheme");
}

}  // namespace
}  // namespace zelvo::dav
