// The blob cache: keys and their files, the four base64 forms, the size cap and its eviction
// order (with large sparse files), and the private blob folder.
#include "files/blobcache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "commands/blobcache_commands.h"
#include "files/blob_dir.h"
#include "support/scoped_env.h"
#include "unit/files/command_harness.h"

namespace zelvo::files {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr uint64_t kMiB = 1024 * 1024;

// Each test gets a fresh fixture whose TMPDIR is its own temporary folder. dir_ is only the path
// where the blobs are expected: SetUp does not create it, the first blob_stage does. tmpdir_ is
// declared after folder_ and is therefore destroyed before it.
class BlobCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without its
    // own TMPDIR.
    ASSERT_FALSE(folder_.path().empty());
    tmpdir_ = std::make_unique<test::ScopedEnv>("TMPDIR", folder_.path());
    dir_ = folder_.path() + "/zelvo/clipboard";
  }

  // Reads the stored bytes straight from the file, without blob_read's base64. The key must be
  // valid, as the path is used unchecked; a missing file reads as empty.
  std::string read(const std::string& key) {
    auto path = files::blob_path(key);
    std::ifstream in(*path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A sparse file of `size` bytes in the blob folder, modified `age` seconds ago.
  void sparse_blob(const std::string& name, uint64_t size, int age) {
    // The folder must exist already, because O_CREAT makes only the file; tests stage a blob
    // first.
    const std::string path = dir_ + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extending an empty file this way sets its size without writing data, so blobs of many MiB
    // cost little time and disk space.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= age;
    times[1] = times[0];
    // Comes after ftruncate, which sets the modification time to now and would undo the age.
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
  }

  test::TempFolder folder_;
  std::unique_ptr<test::ScopedEnv> tmpdir_;
  std::string dir_;
};

TEST_F(BlobCacheTest, KeysOfOneTo200BytesMapToOneFileName) {
  struct Case {
    std::string key;
    std::optional<std::string> file;
  };
  const std::string umlaut = "\xC3\xBC";  // 2 bytes
  std::string three_byte_chars;
  for (int i = 0; i < 67; ++i) three_byte_chars += "\xE2\x82\xAC";  // 67 x "€" = 201 bytes
  // The limit counts bytes, while the replacement counts characters. 67 three-byte characters make
  // 201 bytes and are refused; without the first one they are 198 bytes and become 66 underscores.
  // In the same way the two bytes of the umlaut and the four of the emoji each give one "_". Dots
  // are replaced too, so ".." cannot name the parent folder.
  const Case cases[] = {
      {std::string(200, 'k'), std::string(200, 'k')},
      {std::string(201, 'k'), std::nullopt},
      {three_byte_chars, std::nullopt},
      {three_byte_chars.substr(3), std::string(66, '_')},
      {"", std::nullopt},
      {"clip_1700000000000_3", "clip_1700000000000_3"},
      {"a.b", "a_b"},
      {"a b", "a_b"},
      {"a/b", "a_b"},
      {"a" + umlaut + "b", "a_b"},
      {"a_b", "a_b"},
      {"A-z-9", "A-z-9"},
      {"..", "__"},
      {"\xF0\x9F\x98\x80", "_"},
  };
  for (const auto& c : cases) {
    auto path = files::blob_path(c.key);
    if (!c.file) {
      ASSERT_FALSE(path.ok()) << c.key;
      EXPECT_EQ(path.error(), "invalid blob key");
    } else {
      ASSERT_TRUE(path.ok()) << c.key;
      EXPECT_EQ(*path, dir_ + "/" + *c.file);
    }
  }
}

TEST_F(BlobCacheTest, Base64FormsAfterWhiteSpaceIsRemoved) {
  struct Case {
    std::string data;
    std::string bytes;
    std::string read_back;  // standard, padded
  };
  // The URL-safe rows can be followed by hand: "-", "_" and "8" stand for 62, 63 and 60, which is
  // 111110 111111 111100 in bits. The first sixteen bits are FB FF, and the standard alphabet
  // writes the same bytes as "+/8=".
  const Case cases[] = {
      {"aGVsbG8=", "hello", "aGVsbG8="},           // standard, padded
      {"aGVsbG8", "hello", "aGVsbG8="},            // standard, unpadded
      {"aGVs\nbG8=\r\n", "hello", "aGVsbG8="},     // broken into lines
      {" a G V s b G 8 = ", "hello", "aGVsbG8="},  // spaces anywhere
      {"\taGVs\xC2\xA0"
       "bG8\xE2\x80\x83=",
       "hello", "aGVsbG8="},         // Unicode spaces too
      {"-_8=", "\xFB\xFF", "+/8="},  // URL-safe, padded
      {"-_8", "\xFB\xFF", "+/8="},   // URL-safe, unpadded
      {"", "", ""},
      {" \n\t ", "", ""},
  };
  for (const auto& c : cases) {
    // All cases share one key, so each stage must replace the content before it; the empty cases
    // at the end would otherwise still read FB FF.
    ASSERT_TRUE(files::blob_stage("k", c.data).ok()) << c.data;
    EXPECT_EQ(read("k"), c.bytes) << c.data;
    EXPECT_EQ(*files::blob_read("k"), c.read_back) << c.data;
  }
}

TEST_F(BlobCacheTest, UndecodableDataGivesTheFourthFormsMessage) {
  struct Case {
    std::string data;
    std::string error;
  };
  const std::string long_text = std::string(70, 'A') + "!";
  // The symbols are byte values: 43 is "+", 33 is "!" and 61 is "=". Offsets and lengths refer to
  // the data without white space, so "ab +-" with its line break has length 4 and its "+" at
  // offset 2. In "aGVsbG8==" the seven characters at offsets 0 to 6 are accepted, and already the
  // first "=" is reported. Only the quoted data is cut at 60 characters; len still gives all 71.
  const Case cases[] = {
      // Whole groups of four without padding that mix "+" and "-" fail in every form.
      {"ab+-cd+-",
       "blob_stage decode: Invalid symbol 43, offset 2. (len=8, first 60 chars=ab+-cd+-)"},
      {"ab +-\n", "blob_stage decode: Invalid symbol 43, offset 2. (len=4, first 60 chars=ab+-)"},
      {long_text, "blob_stage decode: Invalid symbol 33, offset 70. (len=71, first 60 chars=" +
                      std::string(60, 'A') + ")"},
      {"aGVsbG8==",
       "blob_stage decode: Invalid symbol 61, offset 7. (len=9, first 60 chars=aGVsbG8==)"},
  };
  for (const auto& c : cases) {
    auto staged = files::blob_stage("k", c.data);
    ASSERT_FALSE(staged.ok()) << c.data;
    EXPECT_EQ(staged.error(), c.error);
  }
  // None of the failed attempts may leave a file behind, not even an empty one.
  EXPECT_FALSE(*files::blob_exists("k"));
}

TEST_F(BlobCacheTest, OldestBlobsGoFirstUntilTheCapHolds) {
  ASSERT_TRUE(files::blob_stage("first", "").ok());  // makes the folder
  // 150 MiB of older blobs, oldest first: c (3 x 20 MiB = 60), then b (50), then a (40).
  sparse_blob("c1", 20 * kMiB, 500);
  sparse_blob("c2", 20 * kMiB, 400);
  sparse_blob("c3", 20 * kMiB, 300);
  sparse_blob("b", 50 * kMiB, 200);
  sparse_blob("a", 40 * kMiB, 100);
  fs::create_directory(dir_ + "/subdir");
  fs::create_symlink("/etc/hostname", dir_ + "/link");
  // 60 MiB more would make 210 MiB: c1 alone (20 MiB) brings it to 190 MiB.
  const uint64_t incoming = 60 * kMiB;
  // Zero bytes: "AAAA" for every three of them.
  ASSERT_EQ(incoming % 3, 0u);
  // Four characters encode three bytes, so 60 MiB need 80 MiB of text. The check above makes the
  // division exact, and no padding is needed.
  const std::string encoded(incoming / 3 * 4, 'A');
  ASSERT_TRUE(files::blob_stage("new", encoded).ok());
  EXPECT_FALSE(fs::exists(dir_ + "/c1"));
  for (const char* kept : {"c2", "c3", "b", "a", "new", "first"}) {
    EXPECT_TRUE(fs::exists(dir_ + "/" + kept)) << kept;
  }
  EXPECT_EQ(fs::file_size(dir_ + "/new"), incoming);
  EXPECT_TRUE(fs::is_directory(dir_ + "/subdir")) << "a subfolder is not counted nor removed";
  EXPECT_TRUE(fs::is_symlink(dir_ + "/link")) << "a link is not counted nor removed";
}

// The third argument is the cap in bytes, and "AAAA" decodes to three zero bytes. The two old
// blobs fit together, 3 + 3 = 6 of 8. With the 9 new bytes the sum is 15, then 12 without the
// first and 9 without both, which is still over 8, but nothing is left to remove.
TEST_F(BlobCacheTest, ABlobLargerThanTheCapRemovesAllOthersAndIsStillWritten) {
  ASSERT_TRUE(files::blob_stage("old1", "AAAA", 8).ok());
  ASSERT_TRUE(files::blob_stage("old2", "AAAA", 8).ok());
  ASSERT_TRUE(files::blob_stage("big", "AAAAAAAAAAAA", 8).ok());  // 9 bytes, cap 8
  EXPECT_FALSE(*files::blob_exists("old1"));
  EXPECT_FALSE(*files::blob_exists("old2"));
  EXPECT_EQ(read("big").size(), 9u);
}

TEST_F(BlobCacheTest, TheOldFileOfTheStagedKeyCountsAndMayGoToo) {
  ASSERT_TRUE(files::blob_stage("same", "AAAA").ok());  // 3 bytes, now
  // Fifty seconds of age put this file before "same", which was written just now.
  sparse_blob("old", 10, 50);
  // Restaging "same" with 12 bytes under a cap of 14: 3 + 10 + 12 > 14; "old" goes, then the
  // old "same" (3 + 12 > 14), and the new one is written.
  ASSERT_TRUE(files::blob_stage("same", "AAAAAAAAAAAAAAAA", 14).ok());
  EXPECT_FALSE(fs::exists(dir_ + "/old"));
  EXPECT_EQ(read("same").size(), 12u);
}

TEST_F(BlobCacheTest, AnInvalidKeyEvictsNothing) {
  ASSERT_TRUE(files::blob_stage("keep", "AAAA").ok());
  // With a valid key this call would evict: 3 stored bytes and 6 new ones exceed the cap of 4. The
  // key must therefore be checked before any file is removed.
  auto staged = files::blob_stage(std::string(201, 'k'), "AAAAAAAA", 4);
  ASSERT_FALSE(staged.ok());
  EXPECT_EQ(staged.error(), "invalid blob key");
  EXPECT_TRUE(*files::blob_exists("keep"));
}

TEST_F(BlobCacheTest, ReadExistsDeleteAndClear) {
  auto missing = files::blob_read("never.staged");
  ASSERT_FALSE(missing.ok());
  // The message names the key as the caller gave it, with its dot, and not the file name
  // never_staged.
  EXPECT_EQ(missing.error(), "blob_read never.staged: No such file or directory (os error 2)");
  EXPECT_FALSE(*files::blob_exists("never.staged"));
  EXPECT_TRUE(files::blob_delete("never.staged").ok());
  EXPECT_TRUE(files::clear_blob_dir().ok()) << "no folder is no error";

  // "x.y", "x_y" and "x y" all map to the file x_y, so a blob staged under one key is found, read
  // and deleted under the others.
  ASSERT_TRUE(files::blob_stage("x.y", "eHl6").ok());
  EXPECT_TRUE(*files::blob_exists("x_y")) << "keys that map to one file share it";
  EXPECT_EQ(*files::blob_read("x y"), "eHl6");
  fs::create_directory(dir_ + "/folder");
  // Only a file counts as a blob: a folder of that name does not exist for blob_exists, yet
  // blob_delete reports it instead of removing it.
  EXPECT_FALSE(*files::blob_exists("folder"));
  auto del_dir = files::blob_delete("folder");
  ASSERT_FALSE(del_dir.ok());
  EXPECT_EQ(del_dir.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(files::blob_delete("x.y").ok());
  EXPECT_FALSE(*files::blob_exists("x.y"));

  // Both ends of the allowed length, 0 and 201 bytes, must be refused by each function on its own.
  for (auto key : {std::string(), std::string(201, 'k')}) {
    EXPECT_EQ(files::blob_read(key).error(), "invalid blob key");
    EXPECT_EQ(files::blob_exists(key).error(), "invalid blob key");
    EXPECT_EQ(files::blob_delete(key).error(), "invalid blob key");
  }

  ASSERT_TRUE(files::blob_stage("y", "eHl6").ok());
  // The subfolder made above is still there, so clearing has to cope with more than plain files
  // before it can remove the blob folder itself.
  EXPECT_TRUE(files::clear_blob_dir().ok());
  EXPECT_FALSE(fs::exists(dir_));
  EXPECT_TRUE(fs::is_directory(folder_.path() + "/zelvo")) << "the parent folder stays";
}

TEST_F(BlobCacheTest, TheBlobFolderIsPrivate) {
  ASSERT_TRUE(files::blob_stage("k", "").ok());
  struct stat st {};
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  // The mask drops the file type bits; what remains must give access to the owner alone, here and
  // on the parent folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((folder_.path() + "/zelvo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(BlobCacheTest, AFolderThatIsALinkOrNotOursIsRefused) {
  const std::string root = folder_.path() + "/zelvo";
  const std::string elsewhere = folder_.path() + "/elsewhere";
  // The link leads to a complete folder tree with a file in it, so code that followed the link
  // would succeed and clear_blob_dir would delete the victim.
  fs::create_directories(elsewhere + "/clipboard");
  std::ofstream(elsewhere + "/clipboard/victim") << "data";
  fs::create_directory_symlink(elsewhere, root);

  auto staged = files::blob_stage("k", "AAAA");
  ASSERT_FALSE(staged.ok());
  EXPECT_EQ(staged.error(), "refusing to use " + root + ": it is a symbolic link");
  EXPECT_FALSE(files::clear_blob_dir().ok());
  EXPECT_TRUE(fs::exists(elsewhere + "/clipboard/victim"));
  EXPECT_FALSE(files::blob_read("victim").ok());
  // Removes the link and not its target, so that a real folder can take its place below.
  fs::remove(root);

  // Giving a folder to another user takes root's rights, so this half runs only as root.
  if (geteuid() == 0) {
    // Owned by another user: refused as well.
    fs::create_directories(root + "/clipboard");
    ASSERT_EQ(chown(root.c_str(), 65534, 65534), 0);
    auto other = files::blob_stage("k", "AAAA");
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error(), "refusing to use " + root + ": it belongs to another user");
    EXPECT_FALSE(files::clear_blob_dir().ok());
    EXPECT_TRUE(fs::exists(root + "/clipboard"));
  }
}

TEST_F(BlobCacheTest, CommandsThroughTheDispatcher) {
  test::CommandHarness harness;
  commands::register_blob_commands(harness.table);
  auto staged = harness.call("blob_stage", {{"key", "clip_1_1"}, {"dataBase64", "aGk="}});
  // A JSON null is the answer of a command without a result; it differs from an empty value, which
  // would mean that no answer came.
  EXPECT_EQ(staged.value, json(nullptr));
  EXPECT_EQ(harness.call("blob_read", {{"key", "clip_1_1"}}).value, json("aGk="));

  // These three answer within the dispatcher's call.
  auto exists = harness.call("blob_exists", {{"key", "clip_1_1"}});
  EXPECT_TRUE(exists.answered_within_call);
  EXPECT_EQ(exists.value, json(true));
  auto deleted = harness.call("blob_delete", {{"key", "clip_1_1"}});
  EXPECT_TRUE(deleted.answered_within_call);
  EXPECT_EQ(deleted.value, json(nullptr));
  auto cleared = harness.call("blob_clear_all", json::object());
  EXPECT_TRUE(cleared.answered_within_call);
  EXPECT_EQ(cleared.value, json(nullptr));

  auto bad = harness.call("blob_stage", {{"key", "k"}, {"dataBase64", "a+-b"}});
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(*bad.error,
            "blob_stage decode: Invalid symbol 43, offset 1. (len=4, first 60 chars=a+-b)");
  auto unread = harness.call("blob_read", {{"key", "gone"}});
  // Compared as an optional, so a missing error fails the check instead of being dereferenced.
  EXPECT_EQ(unread.error, "blob_read gone: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zelvo::files
