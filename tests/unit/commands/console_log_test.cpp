/*
 * Exercises the console log helpers against real files, and the tray tooltip text. Each fixture
 * test works in its own folder under the system's temporary directory: it asks for the log path,
 * which makes the parent folder, then appends lines and looks at sizes and contents. Rotation is
 * decided from the size before the new line is added, so a file may end slightly above the limit.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/console_log_commands.h"
#include "commands/tray_commands.h"

namespace zelvo::commands {
namespace {

namespace fs = std::filesystem;

class ConsoleLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep concurrent runs apart. The folder is removed but not
    // created here, so tests see whether the code makes it.
    dir_ = fs::temp_directory_path() /
           ("zelvo-console-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file of `size` bytes that takes no space on disk.
  void make_file(const fs::path& p, uintmax_t size) {
    std::ofstream(p).close();
    // Growing an empty file leaves a hole that reads as zero bytes.
    fs::resize_file(p, size);
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
};

TEST_F(ConsoleLogTest, PathIsUnderImapCacheAndMadeOnDemand) {
  auto path = console_log_file_path(dir_ / "io.zelvo.desktop.app.zelvo-all");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, dir_ / "io.zelvo.desktop.app.zelvo-all" / "imap-cache" / "console.log");
  EXPECT_TRUE(fs::is_directory(path->parent_path()));
  EXPECT_FALSE(fs::exists(*path));
}

TEST_F(ConsoleLogTest, RotatesOnlyBeyondTheLimit) {
  auto path = console_log_file_path(dir_);
  ASSERT_TRUE(path.ok());
  fs::path old = path->parent_path() / "console.log.old";

  // Exactly at the limit: kept, and the line goes to it.
  make_file(*path, kConsoleLogLimit);
  ASSERT_TRUE(append_console_line(*path, "a").ok());
  // "a" and its line feed add two bytes.
  EXPECT_EQ(fs::file_size(*path), kConsoleLogLimit + 2);
  EXPECT_FALSE(fs::exists(old));

  // Now beyond: moved aside before the next line.
  ASSERT_TRUE(append_console_line(*path, "b").ok());
  EXPECT_EQ(fs::file_size(old), kConsoleLogLimit + 2);
  EXPECT_EQ(read(*path), "b\n");

  // A second rotation replaces the older file.
  make_file(*path, kConsoleLogLimit + 1);
  ASSERT_TRUE(append_console_line(*path, "c").ok());
  EXPECT_EQ(fs::file_size(old), kConsoleLogLimit + 1);
  EXPECT_EQ(read(*path), "c\n");

  // Just under: no rotation.
  make_file(*path, kConsoleLogLimit - 1);
  // Removed first, so that a file found here afterwards could only come from the next append. The
  // empty line adds one byte: limit - 1 + 1 = limit.
  fs::remove(old);
  ASSERT_TRUE(append_console_line(*path, "").ok());
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(fs::file_size(*path), kConsoleLogLimit);
}

TEST_F(ConsoleLogTest, LinesAreWrittenAsSentWithOneLineFeed) {
  auto path = console_log_file_path(dir_);
  ASSERT_TRUE(path.ok());
  ASSERT_TRUE(append_console_line(*path, "one").ok());
  ASSERT_TRUE(append_console_line(*path, "two\n").ok());
  ASSERT_TRUE(append_console_line(*path, "").ok());
  // A line feed already in the text is kept and another follows it: "two\n" becomes "two\n\n", and
  // "" becomes "\n".
  EXPECT_EQ(read(*path), "one\ntwo\n\n\n");
}

TEST_F(ConsoleLogTest, FailuresAnswerTheSystemsText) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "file") << "x";
  // A regular file stands where a folder is needed, so making the cache folder beneath it fails.
  auto path = console_log_file_path(dir_ / "file");
  ASSERT_FALSE(path.ok());
  EXPECT_NE(path.error().find("(os error 20)"), std::string::npos) << path.error();
  fs::create_directories(dir_ / "console.log");
  Status s = append_console_line(dir_ / "console.log", "x");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "Is a directory (os error 21)");
}

TEST(TrayTooltip, CountsAreWrittenInDecimal) {
  EXPECT_EQ(unread_tooltip(0), "zelvo-all");
  // Zero shows no count at all; the escaped bytes are an em dash in UTF-8.
  EXPECT_EQ(unread_tooltip(1), "zelvo-all \xE2\x80\x94 1 unread");
  EXPECT_EQ(unread_tooltip(4294967295u), "zelvo-all \xE2\x80\x94 4294967295 unread");
}

}  // namespace
}  // namespace zelvo::commands
