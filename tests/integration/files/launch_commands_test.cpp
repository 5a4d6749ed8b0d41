// open_url and save_to_temp_and_open against stand-in launchers on PATH: the chain order, the
// first launcher that starts decides, and only the file-name part of filename is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "commands/files_commands.h"
#include "stub_programs.h"
#include "support/scoped_env.h"
#include "unit/files/command_harness.h"

namespace zelvo::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the registered commands through a harness in a temporary folder, with the stub folder as
// the whole of PATH, so a launcher that gets started is a script that logs its name and arguments.
// Each test installs stubs, calls a command, then compares its answer with the log and, for saved
// files, with the view folder. The log grows through a test, so a test that needs a fresh one
// clears the stub folder itself. The fixture, and with it the folder, is new for each test.
class LaunchCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    // StubPrograms writes its scripts with ofstream, which creates no missing folders, so bin must
    // exist before the first add().
    fs::create_directory(folder_.path() + "/bin");
    fs::create_directory(folder_.path() + "/tmp");
    stubs_ = std::make_unique<test::StubPrograms>(folder_.path() + "/bin");
    // With no other folder on PATH, a launcher installed on the machine cannot be picked up, and a
    // name without a stub counts as not installed.
    path_ = std::make_unique<test::ScopedEnv>("PATH", stubs_->dir());
    tmpdir_ = std::make_unique<test::ScopedEnv>("TMPDIR", folder_.path() + "/tmp");
    // SetUp only computes this path. That the folder exists later shows that the command created
    // it.
    view_ = folder_.path() + "/tmp/zelvo/ViewFiles";
    register_files_commands(harness_.table);
  }

  std::string content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Declared first and so destroyed last, after the environment settings that point into it.
  test::TempFolder folder_;
  std::unique_ptr<test::StubPrograms> stubs_;
  std::unique_ptr<test::ScopedEnv> path_, tmpdir_;
  std::string view_;
  test::CommandHarness harness_;
};

// A launcher that cannot be started passes the turn to the next, but one that starts ends the
// search whatever its exit status. With xdg-open exiting 3 and three more stubs installed, the log
// still holds one line and the error carries status 3.
TEST_F(LaunchCommandsTest, TheFirstLauncherThatStartsDecides) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, int>> installed;
    std::optional<std::string> error;
    std::vector<std::string> calls;
  };
  const std::string url = "https://example.org/x?y=1";
  const Case cases[] = {
      {"xdg-open succeeds",
       {{"xdg-open", 0}, {"gio", 0}},
       std::nullopt,
       {"xdg-open [" + url + "]"}},
      {"only gio installed", {{"gio", 0}}, std::nullopt, {"gio [open] [" + url + "]"}},
      {"xdg-open fails: the chain stops",
       {{"xdg-open", 3}, {"gio", 0}, {"gnome-open", 0}, {"kde-open", 0}},
       "open failed: Launcher \"xdg-open\" \"" + url + "\" failed with exit status: 3",
       {"xdg-open [" + url + "]"}},
      {"only kde-open, failing",
       {{"kde-open", 1}},
       "open failed: Launcher \"kde-open\" \"" + url + "\" failed with exit status: 1",
       {"kde-open [" + url + "]"}},
      {"nothing installed", {}, "open failed: No such file or directory (os error 2)", {}},
  };
  for (const auto& c : cases) {
    // The call log lives in the same folder as the scripts, so this clears the previous case's
    // calls along with its launchers.
    for (const auto& entry : fs::directory_iterator(stubs_->dir())) fs::remove(entry.path());
    for (const auto& [name, code] : c.installed) stubs_->add(name, code);
    auto answer = harness_.call("open_url", {{"url", url}});
    if (c.error) {
      EXPECT_EQ(answer.error, c.error) << c.name;
    } else {
      EXPECT_EQ(answer.value, json("opened")) << c.name << ": " << answer.error.value_or("");
    }
    // When nothing ran there is no log file, and calls() then gives an empty list, which is what
    // the last case expects.
    EXPECT_EQ(stubs_->calls(), c.calls) << c.name;
  }
}

TEST_F(LaunchCommandsTest, OpenUrlOpensOnlyWebMailAndPhoneUrls) {
  // A working launcher is installed so that a refusal can only come from the check of the URL, not
  // from a missing program.
  stubs_->add("xdg-open", 0);
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-oProxyCommand=x", ""}) {
    auto answer = harness_.call("open_url", {{"url", url}});
    EXPECT_EQ(answer.error, "open failed: only http, https, mailto and tel URLs are opened") << url;
  }
  EXPECT_TRUE(stubs_->calls().empty());
  EXPECT_EQ(harness_.call("open_url", {{"url", "mailto:someone@example.org"}}).value,
            json("opened"));
  // The log covers the whole test, so a single line also shows that the refused URLs started
  // nothing. The brackets show that the URL arrived as one argument.
  EXPECT_EQ(stubs_->calls(), std::vector<std::string>{"xdg-open [mailto:someone@example.org]"});
}

TEST_F(LaunchCommandsTest, SaveToTempWritesOnlyTheFileNamePart) {
  stubs_->add("xdg-open", 0);
  struct Case {
    std::string filename;
    std::string written;
  };
  const Case cases[] = {
      {"../../notes.txt", "notes.txt"},
      {"/tmp/report.pdf", "report.pdf"},
      {"a/b/c.txt", "c.txt"},
  };
  for (const auto& c : cases) {
    // A null program counts as none given: the log below shows xdg-open for all three files.
    auto answer = harness_.call("save_to_temp_and_open", {{"base64Data", "aGVsbG8="},
                                                          {"filename", c.filename},
                                                          {"mimeType", "text/plain"},
                                                          {"program", nullptr}});
    ASSERT_EQ(answer.value, json(view_ + "/" + c.written)) << answer.error.value_or("");
    EXPECT_EQ(content(view_ + "/" + c.written), "hello");
  }
  EXPECT_EQ(stubs_->calls(), (std::vector<std::string>{"xdg-open [" + view_ + "/notes.txt]",
                                                       "xdg-open [" + view_ + "/report.pdf]",
                                                       "xdg-open [" + view_ + "/c.txt]"}));
  // Nothing was written outside the view folder.
  EXPECT_FALSE(fs::exists(folder_.path() + "/notes.txt"));
  // From tmp/zelvo/ViewFiles, "../../notes.txt" leads to tmp/notes.txt, so this is where the file
  // would land if the name were used as given.
  EXPECT_FALSE(fs::exists(folder_.path() + "/tmp/notes.txt"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(view_)) names.push_back(e.path().filename());
  // One file for each case: the three names differ, and no helper file is left beside them.
  EXPECT_EQ(names.size(), 3u);
  struct stat st {};
  ASSERT_EQ(stat(view_.c_str(), &st), 0);
  // The mask drops the file-type bits. What remains must give access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LaunchCommandsTest, SaveToTempDataAndNames) {
  stubs_->add("xdg-open", 0);
  // Leaves the program key out unless one is given, so most calls here take the path of a missing
  // key rather than a null one.
  auto call = [&](const std::string& data, const std::string& filename,
                  std::optional<std::string> program = std::nullopt) {
    json args = {{"base64Data", data}, {"filename", filename}, {"mimeType", "x/y"}};
    if (program) args["program"] = *program;
    return harness_.call("save_to_temp_and_open", args);
  };
  // Only standard base64 with canonical padding; the folder exists even when decoding fails.
  EXPECT_EQ(call("aGVs\nbG8=", "a.txt").error, "Invalid symbol 10, offset 4.");
  EXPECT_TRUE(fs::is_directory(view_));
  // Seven characters lack the closing "=". The next line's "-" belongs to the URL-safe alphabet,
  // not the standard one.
  EXPECT_TRUE(call("aGVsbG8", "a.txt").error.has_value());
  EXPECT_TRUE(call("aGVsbG8-", "a.txt").error.has_value());
  EXPECT_FALSE(fs::exists(view_ + "/a.txt"));

  // The data is valid here, so the error comes from the name: ".." has no file-name part to write
  // to.
  auto dots = call("aGk=", "..");
  ASSERT_TRUE(dots.error);
  EXPECT_EQ(*dots.error, "invalid file name: \"..\"");

  // Empty data writes an empty file and opens it; a second call replaces the file.
  EXPECT_EQ(call("", "e.bin").value, json(view_ + "/e.bin"));
  EXPECT_EQ(content(view_ + "/e.bin"), "");
  EXPECT_EQ(call("aGk=", "e.bin").value, json(view_ + "/e.bin"));
  EXPECT_EQ(content(view_ + "/e.bin"), "hi");

  // "system" means the default application; "System" is a program's name.
  EXPECT_EQ(call("aGk=", "s.txt", "system").value, json(view_ + "/s.txt"));
  // No stub is called "System", so starting it fails. Had the comparison ignored case, xdg-open
  // would have run and the call would have succeeded.
  EXPECT_EQ(call("aGk=", "s.txt", "System").error, "No such file or directory (os error 2)");

  // A named program is started on the file and not waited for.
  stubs_->add("viewer", 0);
  // Three launches are logged by now, two for e.bin and one for s.txt, so the viewer's line is
  // counted from here.
  const size_t before = stubs_->calls().size();
  EXPECT_EQ(call("aGk=", "v.txt", "viewer").value, json(view_ + "/v.txt"));
  // The command may return before the script has written its line, so the log is polled instead of
  // read once.
  auto calls = stubs_->wait_for_calls(before + 1);
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back(), "viewer [" + view_ + "/v.txt]");
  // A failing default application leaves the written file in place.
  stubs_->add("xdg-open", 4);
  auto failed = call("aGk=", "kept.txt");
  EXPECT_EQ(failed.error, "open failed: Launcher \"xdg-open\" \"" + view_ +
                              "/kept.txt\" failed with exit status: 4");
  EXPECT_TRUE(fs::exists(view_ + "/kept.txt"));
}

}  // namespace
}  // namespace zelvo::commands
