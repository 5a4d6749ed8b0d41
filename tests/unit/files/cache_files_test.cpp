// Per-user cache files: the names users get, where the files live, and the refusal of every path
// that does not name a file directly in the cache directory.
#include "files/cache_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "commands/cache_commands.h"
#include "support/scoped_env.h"
#include "unit/files/command_harness.h"

namespace zelvo::files {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Letters and digits of any script stay, as do "-", "." and "@"; each other character, and a byte
// that is not valid UTF-8, becomes one "_". An underscore thus comes out unchanged either way.
TEST(SanitizeCacheUserName, KeepsLettersDigitsAndThreeMarks) {
  struct Case {
    std::string name;
    std::string file_part;
  };
  // ".." stays as it is here; cache_file_path appends "_cache.json", which makes it part of a
  // longer file name. The text with a zero byte needs its explicit length, or it would end after
  // "nul". The zero-width space is split from the "b" after it because a hex escape would take in
  // the "b" as a further digit.
  const Case cases[] = {
      {"__imap_seen_uids__", "__imap_seen_uids__"},
      {"", ""},
      {"alice@example.org", "alice@example.org"},
      {"first.last-2", "first.last-2"},
      {"a b/c:d", "a_b_c_d"},
      {"smile\xF0\x9F\x98\x80!", "smile__"},  // emoji and "!" become one "_" each
      {"J\xC3\xBCrgen M\xC3\xBCller", "J\xC3\xBCrgen_M\xC3\xBCller"},            // ü stays
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"},  // Cyrillic
      {"\xE5\xB1\xB1\xE7\x94\xB0", "\xE5\xB1\xB1\xE7\x94\xB0"},                  // CJK
      {"x\xC2\xB2", "x\xC2\xB2"},  // superscript two (No)
      {"\xE0\xA4\xB9\xE0\xA4\xBF",
       "\xE0\xA4\xB9\xE0\xA4\xBF"},      // Devanagari vowel sign (Alphabetic)
      {"\xE2\x85\xA0", "\xE2\x85\xA0"},  // Roman numeral one (Nl)
      {"..", ".."},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"tab\there", "tab_here"},
      {std::string("nul\0x", 5), "nul_x"},
      {"bad\xFFutf8", "bad_utf8"},
      {"a\xE2\x80\x8B"
       "b",
       "a_b"},  // zero-width space
  };
  for (const auto& c : cases)
    EXPECT_EQ(files::sanitize_cache_user_name(c.name), c.file_part) << c.name;
}

// Points XDG_DATA_HOME into a temporary folder of the test's own. Neither data_ nor cache_ is
// created here; the calls under test have to do that.
class CacheFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    data_ = folder_.path() + "/data";
    xdg_ = std::make_unique<test::ScopedEnv>("XDG_DATA_HOME", data_);
    cache_ = data_ + "/zelvo/Cache";
  }
  test::TempFolder folder_;
  std::string data_, cache_;
  std::unique_ptr<test::ScopedEnv> xdg_;
};

TEST_F(CacheFilesTest, PathIsInTheCacheDirectoryWhichIsCreated) {
  auto path = files::cache_file_path("__imap_seen_uids__");
  ASSERT_TRUE(path.ok()) << path.error();
  // Three underscores in a row: two end the user name and the third starts the suffix
  // "_cache.json".
  EXPECT_EQ(*path, cache_ + "/__imap_seen_uids___cache.json");
  EXPECT_TRUE(fs::is_directory(cache_));
  EXPECT_FALSE(fs::exists(*path)) << "the file itself is not created";
  EXPECT_EQ(*files::cache_file_path(""), cache_ + "/_cache.json");
}

TEST_F(CacheFilesTest, DataDirectoryFromTheEnvironment) {
  // HOME is replaced as well, because the fallback under test would otherwise create folders in
  // the real home directory.
  test::ScopedEnv home("HOME", folder_.path() + "/home");
  for (const char* ignored : {"relative/data", ""}) {
    // Takes the place of the fixture's absolute path; a relative or empty value counts as not set,
    // and the path under HOME is used.
    test::ScopedEnv xdg("XDG_DATA_HOME", std::string(ignored));
    EXPECT_EQ(*files::cache_file_path("u"),
              folder_.path() + "/home/.local/share/zelvo/Cache/u_cache.json")
        << ignored;
  }
}

TEST_F(CacheFilesTest, ReadWriteDeleteRoundTrip) {
  const std::string path = *files::cache_file_path("alice@example.org");
  EXPECT_EQ(*files::read_cache_file(path), "") << "a file never written reads as empty";
  ASSERT_TRUE(files::write_cache_file(path, "{\"a\":1}\n\xC3\xBC").ok());
  EXPECT_EQ(*files::read_cache_file(path), "{\"a\":1}\n\xC3\xBC");
  // Five bytes over the ten written before: a write that did not cut the file would leave the old
  // tail behind.
  ASSERT_TRUE(files::write_cache_file(path, "short").ok());
  EXPECT_EQ(*files::read_cache_file(path), "short") << "a write replaces the whole content";
  EXPECT_TRUE(files::delete_cache_file(path).ok());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(files::delete_cache_file(path).ok()) << "deleting a missing file is no error";
}

TEST_F(CacheFilesTest, WriteRecreatesARemovedDirectory) {
  const std::string path = *files::cache_file_path("bob");
  // cache_file_path created the folders when the path was asked for, so they are removed after
  // that call and the write must make both levels again.
  fs::remove_all(data_ + "/zelvo");
  ASSERT_TRUE(files::write_cache_file(path, "x").ok());
  EXPECT_EQ(*files::read_cache_file(path), "x");
}

TEST_F(CacheFilesTest, InvalidUtf8AndSystemErrors) {
  const std::string path = *files::cache_file_path("carol");
  // Written around write_cache_file, to put bytes on disk that can never occur in UTF-8. The
  // temporary stream closes at the end of the statement, before the read.
  std::ofstream(cache_ + "/carol_cache.json") << "ok\xFF\xFE";
  auto bad = files::read_cache_file(path);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "stream did not contain valid UTF-8");

  // The name passes the path check, so the errors below come from the system and not from a
  // refusal.
  fs::create_directory(cache_ + "/dir_cache.json");
  auto dir = files::read_cache_file(cache_ + "/dir_cache.json");
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "Is a directory (os error 21)");
  auto del = files::delete_cache_file(cache_ + "/dir_cache.json");
  ASSERT_FALSE(del.ok());
  EXPECT_EQ(del.error(), "Is a directory (os error 21)");
}

TEST_F(CacheFilesTest, PathsOutsideTheCacheDirectoryAreRefusedBeforeAnyIo) {
  // Creates the cache directory, so that the refusals cannot be put down to its absence.
  ASSERT_TRUE(files::cache_file_path("x").ok());
  const std::string outside = data_ + "/outside.json";
  std::ofstream(outside) << "keep";
  // Cache2 begins with the cache directory's own path and exists, so a check that only compared
  // the beginning of the text would let a write through.
  fs::create_directories(data_ + "/zelvo/Cache2");
  // The last entry holds a zero byte, where a system call would stop reading and use the file "a"
  // instead.
  const std::string refused[] = {
      outside,
      cache_ + "/..",
      cache_ + "/.",
      cache_ + "/",
      cache_,
      cache_ + "/sub/x_cache.json",
      cache_ + "/../outside.json",
      data_ + "/zelvo/Cache2/x_cache.json",
      "x_cache.json",
      "relative/zelvo/Cache/x_cache.json",
      "/etc/passwd",
      cache_ + std::string("/a\0b", 4),
  };
  for (const auto& path : refused) {
    auto read = files::read_cache_file(path);
    auto write = files::write_cache_file(path, "overwritten");
    auto del = files::delete_cache_file(path);
    EXPECT_FALSE(read.ok()) << path;
    EXPECT_FALSE(write.ok()) << path;
    EXPECT_FALSE(del.ok()) << path;
    if (!read.ok()) {
      // The prefix shows that the path check answered; an error from the system would mean that
      // the file had been tried.
      EXPECT_EQ(read.error().rfind("refused: ", 0), 0u) << read.error();
    }
  }
  std::ifstream in(outside);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
  // write_cache_file creates missing folders for a path it accepts, so a refused one must not
  // leave any behind.
  EXPECT_FALSE(fs::exists(cache_ + "/sub"));
  EXPECT_FALSE(fs::exists(data_ + "/zelvo/Cache2/x_cache.json"));
}

TEST_F(CacheFilesTest, CommandsThroughTheDispatcher) {
  test::CommandHarness harness;
  commands::register_cache_commands(harness.table);
  auto path = harness.call("get_cache_file_path", {{"username", "dave"}});
  ASSERT_TRUE(path.value) << *path.error;
  EXPECT_EQ(*path.value, cache_ + "/dave_cache.json");
  const std::string file = path.value->get<std::string>();

  EXPECT_EQ(*harness.call("read_cache_file", {{"filePath", file}}).value, "");
  EXPECT_EQ(*harness.call("write_cache_file", {{"filePath", file}, {"content", "hi"}}).value, true);
  EXPECT_EQ(*harness.call("read_cache_file", {{"filePath", file}}).value, "hi");
  EXPECT_EQ(*harness.call("delete_cache_file", {{"filePath", file}}).value, true);

  // The file was deleted just before, so the last check shows that a call without its content
  // stops before it writes anything.
  auto missing = harness.call("write_cache_file", {{"filePath", file}});
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(*missing.error,
            "invalid args `content` for command `write_cache_file`: command write_cache_file "
            "missing required key content");
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace zelvo::files
