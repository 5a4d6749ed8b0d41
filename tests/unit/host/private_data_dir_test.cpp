/*
 * Tests that the application's data folder and the folders directly inside it can be entered by
 * their user alone. Each test works in its own temporary folder, sets up what an earlier run might
 * have left there, calls make_private_data_dir and reads the modes back.
 */
#include "host/private_data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zelvo::host {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link would be reported itself and not its target. The mask 07777 keeps the
// set-id and sticky bits, so an unexpected one makes the comparison fail.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

class PrivateDataDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart; leftovers under the same name are removed
    // before the test starts.
    root_ = fs::temp_directory_path() /
            ("zelvo-private-data-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(PrivateDataDir, NewFolderWithMissingParentsAndWebKitFoldersIsPrivate) {
  const fs::path dir = root_ / "data" / "io.zelvo.desktop.app.zelvo-all";
  ASSERT_TRUE(make_private_data_dir(dir).ok());
  EXPECT_EQ(mode_of(dir), 0700u);
  for (std::string_view name : kWebKitDataFolders) EXPECT_EQ(mode_of(dir / name), 0700u) << name;
}

TEST_F(PrivateDataDir, FoldersOfAnEarlierRunBecomePrivateFilesAndLinkedFoldersStay) {
  const fs::path dir = root_ / "app";
  const fs::path outside = root_ / "outside";
  fs::create_directories(dir / "storage" / "origin");
  fs::create_directories(dir / "imap-cache");
  fs::create_directories(outside);
  std::ofstream(dir / "salt") << "x";
  fs::create_directory_symlink(outside, dir / "linked");
  for (const fs::path& p :
       {dir, dir / "storage", dir / "storage" / "origin", dir / "imap-cache", outside}) {
    // Set explicitly, because the modes of newly created folders depend on the umask of whoever
    // runs the test.
    fs::permissions(p, fs::perms(0755), fs::perm_options::replace);
  }
  fs::permissions(dir / "salt", fs::perms(0644), fs::perm_options::replace);

  ASSERT_TRUE(make_private_data_dir(dir).ok());
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir / "storage"), 0700u);
  EXPECT_EQ(mode_of(dir / "imap-cache"), 0700u);
  // Not created above, so the call itself must have added this folder.
  EXPECT_EQ(mode_of(dir / "mediakeys"), 0700u);
  EXPECT_EQ(mode_of(dir / "salt"), 0644u);
  // The folder is reached through the link "linked"; its unchanged mode shows that the link was
  // not followed.
  EXPECT_EQ(mode_of(outside), 0755u);
  // Inside a folder only its user may enter, deeper folders need no change.
  EXPECT_EQ(mode_of(dir / "storage" / "origin"), 0755u);
}

TEST_F(PrivateDataDir, AFileInThePlaceOfTheFolderIsAnError) {
  fs::create_directories(root_);
  std::ofstream(root_ / "app") << "x";
  // The file is neither replaced nor accepted as a folder; the error names the full path.
  auto made = make_private_data_dir(root_ / "app");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), (root_ / "app").string() + ": not a folder");
}

}  // namespace
}  // namespace zelvo::host
