/*
 * Tests the program's log from the format of a line up to whole runs of the logger. The lower
 * layers, line format, path, private folder and file opening, are called directly, with TMPDIR and
 * TZ changed for one scope. The logger itself opens its file once per process, so each run of it
 * happens in a child process, and the parent reads the files after the child has exited.
 * Permissions are checked throughout: 0700 for the folder and 0600 for the files.
 */
#include "core/app_log.h"

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log_dir.h"
#include "scratch_dir.h"

namespace zelvo::core {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline consumes the line feeds, so a text ending in one yields no extra empty line: "a\nb\n"
  // gives two lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The private log folder under `temp`.
fs::path logs_in(const fs::path& temp) {
  // The effective user id is part of the name, so users sharing one temporary directory get
  // different folders.
  return temp / fmt::format("zelvo-all-logs-{}", ::geteuid());
}

unsigned mode_of(const fs::path& path) {
  // lstat describes a link itself and not what it points to.
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  // Drops the file type and keeps the permission bits along with setuid, setgid and sticky, so a
  // comparison with 0600 also requires those three to be clear.
  return st.st_mode & 07777;
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string, because the pointer from getenv may become invalid once the variable
    // is changed. If the variable was not set, saved_ stays empty and the destructor unsets it
    // again.
    if (const char* old = std::getenv(name)) saved_ = old;
    set(value);
  }
  ~ScopedEnv() { set(saved_); }

 private:
  // An empty optional removes the variable. The time zone is reloaded after each change, since the
  // C library may otherwise go on using the earlier TZ.
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
    ::tzset();
  }
  // Not copied, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> saved_;
};

std::chrono::system_clock::time_point utc_time(int h, int m, int s, std::chrono::microseconds us) {
  // 2024-03-10 in seconds since the epoch, then the time of day.
  return std::chrono::system_clock::time_point(std::chrono::seconds(1710028800) +
                                               std::chrono::hours(h) + std::chrono::minutes(m) +
                                               std::chrono::seconds(s) + us);
}

TEST(AppLogLine, FormatsLocalTimeOfDayCategoryAndMessage) {
  using std::chrono::microseconds;
  // Milliseconds are cut, not rounded: 999999 microseconds give .999, where rounding would carry
  // into the next day, and 900 give .000. A line feed inside a message is kept, and an empty
  // category still gets its brackets.
  struct Case {
    const char* tz;
    std::chrono::system_clock::time_point when;
    std::string category;
    std::string message;
    std::string expected;
  };
  const Case cases[] = {
      {"UTC", utc_time(9, 5, 3, microseconds(42000)), "WARN", "late reply",
       "[09:05:03.042] [WARN] late reply\n"},
      {"UTC", utc_time(23, 59, 59, microseconds(999999)), "SYSTEM", "zelvo-all Desktop starting",
       "[23:59:59.999] [SYSTEM] zelvo-all Desktop starting\n"},
      {"UTC", utc_time(0, 0, 0, microseconds(900)), "BRIDGE", "first\nsecond",
       "[00:00:00.000] [BRIDGE] first\nsecond\n"},
      {"UTC", utc_time(12, 0, 0, microseconds(0)), "", "", "[12:00:00.000] [] \n"},
      // Local time, not UTC: POSIX "UTC-2" is two hours east of Greenwich.
      {"UTC-2", utc_time(23, 30, 0, microseconds(5000)), "ATTACH", "x",
       "[01:30:00.005] [ATTACH] x\n"},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the zone is restored before the next case.
    ScopedEnv tz("TZ", c.tz);
    EXPECT_EQ(core::format_log_line(c.when, c.category, c.message), c.expected);
  }
}

TEST(AppLogLine, CurrentTimeLineMatchesTheFormat) {
  const std::string line =
      core::format_log_line(std::chrono::system_clock::now(), "SYSTEM", "hello");
  // The time cannot be known in advance, so only its shape and ranges are checked; regex_match
  // must cover the whole line with its line feed.
  EXPECT_TRUE(std::regex_match(
      line, std::regex(R"(\[([01]\d|2[0-3]):[0-5]\d:[0-5]\d\.\d{3}\] \[SYSTEM\] hello\n)")))
      << line;
}

TEST(AppLogPath, LivesInThePrivateLogFolderOfTheTemporaryDirectory) {
  {
    // With TMPDIR unset the path falls back to /tmp. The inner scope ends before the variable is
    // set again below.
    ScopedEnv tmp("TMPDIR", std::nullopt);
    EXPECT_EQ(core::app_log_path(), logs_in("/tmp") / "zelvo-all-ostrane.log");
  }
  ScopedEnv tmp("TMPDIR", "/run/user/1000");
  EXPECT_EQ(core::app_log_path(), logs_in("/run/user/1000") / "zelvo-all-ostrane.log");
}

TEST(LogDir, IsMadeOwnerOnlyAndRefusedWhenItIsNotOurs) {
  ScratchDir dir;
  ScopedEnv tmp("TMPDIR", dir.path().string());
  // A zero mask removes no permission bits, so 0700 can only come from the code itself. The mask
  // belongs to the whole process and is put back right after the call.
  const mode_t old_mask = ::umask(0);
  auto made = ensure_log_dir();
  ::umask(old_mask);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(*made, logs_in(dir.path()));
  EXPECT_EQ(mode_of(*made), 0700u);
  ::chmod(made->c_str(), 0777);
  ASSERT_TRUE(ensure_log_dir().ok());
  EXPECT_EQ(mode_of(*made), 0700u) << "one of ours that others could enter is tightened";

  // Planted by someone else before us: a link to a folder of theirs, or a folder they own.
  fs::remove(*made);
  fs::create_directory(dir.path() / "theirs");
  // The link's target is a folder of this same user, so checking the owner of the target would not
  // be enough: the link itself has to be refused.
  fs::create_directory_symlink(dir.path() / "theirs", *made);
  auto linked = ensure_log_dir();
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error(), made->string() + " is not a private folder of this user");
  // Only root can give a folder to another user, so this part is skipped in ordinary runs.
  if (::geteuid() == 0) {
    fs::remove(*made);
    fs::create_directory(*made);
    ASSERT_EQ(::chown(made->c_str(), 4242, 4242), 0);
    EXPECT_FALSE(ensure_log_dir().ok());
  }
}

TEST(OpenLogFile, CreatesOwnerOnlyFileWhateverTheUmask) {
  ScratchDir dir;
  const auto path = dir.path() / "a.log";
  // As for the folder, a zero mask would let a file created with wider permissions show them.
  const mode_t old_mask = ::umask(0);
  auto fd = core::open_log_file(path);
  ::umask(old_mask);
  ASSERT_TRUE(fd.ok()) << fd.error();
  ::close(*fd);
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(OpenLogFile, EmptiesAndTightensAFileLeftByAnEarlierRun) {
  ScratchDir dir;
  const auto path = dir.path() / "a.log";
  write_file(path, "lines of the last run\n");
  ::chmod(path.c_str(), 0644);
  auto fd = core::open_log_file(path);
  ASSERT_TRUE(fd.ok()) << fd.error();
  // Shorter than the old text, so anything left from the last run would show behind it.
  ASSERT_EQ(::write(*fd, "new\n", 4), 4);
  ::close(*fd);
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(OpenLogFile, RefusesWhatCouldSteerWritesElsewhere) {
  ScratchDir dir;
  const auto target = dir.path() / "precious";
  write_file(target, "keep me");

  const auto symlink = dir.path() / "symlink.log";
  // The target is an existing file of this user, yet the open must fail at the link with the
  // system's error for links that may not be followed.
  fs::create_symlink(target, symlink);
  auto via_symlink = core::open_log_file(symlink);
  ASSERT_FALSE(via_symlink.ok());
  EXPECT_EQ(via_symlink.error(), "Too many levels of symbolic links (os error 40)");

  const auto dangling = dir.path() / "dangling.log";
  // An open that followed this link would create the missing file, hence the check that it still
  // does not exist.
  fs::create_symlink(dir.path() / "not-yet", dangling);
  EXPECT_FALSE(open_log_file(dangling).ok());
  EXPECT_FALSE(fs::exists(dir.path() / "not-yet"));

  const auto hard_link = dir.path() / "hardlink.log";
  // A hard link looks like an ordinary file of this user; what sets it apart is that the file now
  // has two names.
  fs::create_hard_link(target, hard_link);
  auto via_hard_link = open_log_file(hard_link);
  ASSERT_FALSE(via_hard_link.ok());
  EXPECT_EQ(via_hard_link.error(), hard_link.string() + " is not a private file of this user");

  const auto fifo = dir.path() / "fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(open_log_file(fifo).ok());  // fails at once instead of waiting for a reader

  const auto directory = dir.path() / "dir.log";
  fs::create_directory(directory);
  EXPECT_FALSE(open_log_file(directory).ok());

  // Neither link led to the target being emptied or written, even by the attempts that were
  // refused.
  EXPECT_EQ(read_file(target), "keep me");
}

// The tests below run app_log in a child process: its file is opened once per process.
const std::regex kLineFormat(R"(\[\d{2}:\d{2}:\d{2}\.\d{3}\] \[([A-Z0-9]+)\] (.*))");

TEST(AppLog, ManyThreadsWriteWholeLinesToAnOwnerOnlyFile) {
  ScratchDir dir;
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  // Long lines from eight threads make it likely that a line written in pieces would be mixed with
  // another and fail the pattern.
  const std::string filler(2000, 'x');
  // The environment change and the threads stay in the child, which leaves the parent's own logger
  // untouched. The threads are joined before the exit, so no line is cut off by it.
  EXPECT_EXIT(
      {
        ::setenv("TMPDIR", dir.path().c_str(), 1);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
          // The thread number is captured by value because the loop changes it while threads run;
          // what is captured by reference outlives them thanks to the join.
          threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
              core::app_log("T" + std::to_string(t), filler + " " + std::to_string(i));
            }
          });
        }
        for (auto& thread : threads) thread.join();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");

  const auto path = logs_in(dir.path()) / "zelvo-all-ostrane.log";
  EXPECT_EQ(mode_of(path), 0600u);
  const auto lines = lines_of(read_file(path));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  // Holds the number expected next from each thread. Lines of different threads may alternate
  // freely, but within one thread a lost, repeated or swapped line breaks the count.
  std::vector<int> next(kThreads, 0);
  for (const auto& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kLineFormat)) << line.substr(0, 80);
    // The category "T3" gives 3 once its first letter is dropped.
    const int t = std::stoi(m[1].str().substr(1));
    // Each thread's lines are whole and in the order it wrote them.
    EXPECT_EQ(m[2].str(), filler + " " + std::to_string(next[t]));
    ++next[t];
  }
}

TEST(AppLog, EachRunStartsTheFileAfreshAndKeepsThePreviousOneAsOld) {
  ScratchDir dir;
  for (const char* run : {"first", "second", "third"}) {
    // Each run is a new process, so the file is opened anew and the previous log is moved aside.
    // After three runs the log holds the third, the old file holds the second, and the first is
    // gone.
    EXPECT_EXIT(
        {
          ::setenv("TMPDIR", dir.path().c_str(), 1);
          core::app_log(core::log_category::system, "zelvo-all Desktop starting");
          app_log(core::log_category::bridge, std::string("run ") + run);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
  const auto lines = lines_of(read_file(logs_in(dir.path()) / "zelvo-all-ostrane.log"));
  ASSERT_EQ(lines.size(), 2u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, kLineFormat));
  EXPECT_EQ(m[1], "SYSTEM");
  EXPECT_EQ(m[2], "zelvo-all Desktop starting");
  ASSERT_TRUE(std::regex_match(lines[1], m, kLineFormat));
  EXPECT_EQ(m[1], "BRIDGE");
  EXPECT_EQ(m[2], "run third");
  const auto old = lines_of(read_file(logs_in(dir.path()) / "zelvo-all-ostrane.log.old"));
  ASSERT_EQ(old.size(), 2u);
  ASSERT_TRUE(std::regex_match(old[1], m, kLineFormat));
  EXPECT_EQ(m[2], "run second");
  // The old log must stay as private as the current one.
  EXPECT_EQ(mode_of(logs_in(dir.path()) / "zelvo-all-ostrane.log.old"), 0600u);
}

TEST(AppLog, ALogThatCannotBeOpenedNeverStopsTheProgram) {
  ScratchDir dir;
  // The temporary directory does not exist, so the log folder cannot be made. The child must still
  // exit with 0 after a second log call, and the reason must appear on its standard error, which
  // the pattern is matched against.
  EXPECT_EXIT(
      {
        ::setenv("TMPDIR", (dir.path() / "missing").c_str(), 1);
        core::app_log(core::log_category::system, "zelvo-all Desktop starting");
        core::app_log(core::log_category::system, "Window created");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "Failed to open log file: .*No such file or directory");

  // A link at the log's place is not followed: it is moved aside with the previous run's log.
  const auto target = dir.path() / "precious";
  write_file(target, "keep me");
  fs::create_directories(logs_in(dir.path()));
  // The link stands there before the program starts, as if left by an earlier run.
  fs::create_symlink(target, logs_in(dir.path()) / "zelvo-all-ostrane.log");
  EXPECT_EXIT(
      {
        ::setenv("TMPDIR", dir.path().c_str(), 1);
        core::app_log(core::log_category::system, "zelvo-all Desktop starting");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Had the link been followed, this text would have been emptied or extended. The log now holds
  // exactly the one new line.
  EXPECT_EQ(read_file(target), "keep me");
  EXPECT_EQ(lines_of(read_file(logs_in(dir.path()) / "zelvo-all-ostrane.log")).size(), 1u);
}

}  // namespace
}  // namespace zelvo::core
