/*
 * Starts the program as a child process in a home folder and talks to it over a socket pair, one
 * JSON object per line in each direction. The constructor builds the environment, forks, and by
 * default waits for the main page. Requests carry a growing id, and the answer is found by that
 * id; messages that arrive in between go to note(), which remembers loaded pages for
 * wait_loaded(). One buffer holds unread bytes for both paths, so calls must not overlap. The
 * destructor ends the child if it has not been reaped yet.
 */
#include "e2e/host/app_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/peers.h"

namespace zelvo::test {

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path default_program() {
  const char* bin = std::getenv("ZELVO_BINARY_DIR");
  return std::filesystem::path(bin ? bin : ".") / "tests/e2e/host/zelvo-all-fixture";
}

std::filesystem::path fresh_home() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-host-e2e-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

}  // namespace

std::map<std::string, std::string> AppUnderTest::home_env(const std::filesystem::path& home) {
  for (const char* dir : {"data", "config", "cache", "tmp", "run"})
    std::filesystem::create_directories(home / dir);
  // The XDG rules want the runtime folder open to its owner alone, whatever the umask gave it.
  std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
  return {{"HOME", home.string()},
          {"XDG_DATA_HOME", (home / "data").string()},
          {"XDG_CONFIG_HOME", (home / "config").string()},
          {"XDG_CACHE_HOME", (home / "cache").string()},
          {"XDG_RUNTIME_DIR", (home / "run").string()},
          {"TMPDIR", (home / "tmp").string()},
          {"DISPLAY", peer_value("xvfb", "DISPLAY")},
          {"GDK_BACKEND", "x11"},
          {"NO_AT_BRIDGE", "1"}};
}

AppUnderTest::AppUnderTest(AppOptions options) {
  home_ = options.home;
  if (home_.empty()) {
    home_ = fresh_home();
    // A home passed in by the caller stays the caller's to delete; the destructor removes just the
    // folder made here.
    own_home_ = true;
  }
  std::map<std::string, std::string> env = home_env(home_);
  // Options come last, so a test can replace a variable of the home as well as add one.
  for (auto& [k, v] : options.env) env[k] = v;
  std::filesystem::path program = options.program.empty() ? default_program() : options.program;

  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    ADD_FAILURE() << "socketpair failed";
    return;
  }
  env["ZELVO_TEST_CONTROL_FD"] = std::to_string(sv[1]);
  std::vector<std::string> env_strings;
  for (auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  // Keep what the process needs from the test's own environment.
  for (const char* keep : {"PATH", "LANG", "DBUS_SESSION_BUS_ADDRESS", "ASAN_OPTIONS",
                           "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    // A value already set by the home or the options wins over the test's own. Variables outside
    // this list do not reach the child, because execve gets exactly this environment.
    if (env.count(keep)) continue;
    if (const char* v = std::getenv(keep)) env_strings.push_back(std::string(keep) + "=" + v);
  }
  std::string err_path = (home_ / "stderr.txt").string();

  std::string path = program.string();
  std::vector<char*> envp;
  // These pointers point into env_strings, which must not grow or change from here until execve.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  auto start = Clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    // dup2 onto the same number would leave close-on-exec set, so the descriptor goes through a
    // second number first; the copy made by dup2 survives execve under the number in
    // ZELVO_TEST_CONTROL_FD.
    int child_fd = dup(sv[1]);  // without close-on-exec, under the number announced below
    dup2(child_fd, sv[1]);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    char* argv[] = {path.data(), nullptr};
    execve(path.c_str(), argv, envp.data());
    // Reached when execve fails. _exit skips the exit handlers and stream buffers the child
    // inherited from the test process.
    _exit(127);
  }
  // The child's end must not stay open here, or read() would not report end of stream after the
  // child has gone.
  close(sv[1]);
  fd_ = sv[0];
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed";
    return;
  }
  if (options.wait_for_main) {
    EXPECT_TRUE(wait_loaded("main", std::chrono::seconds(30))) << stderr_text();
    main_loaded_ms_ = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
}

AppUnderTest::~AppUnderTest() {
  if (pid_ > 0 && !exit_status_) {
    kill(pid_, SIGTERM);
    // wait_exit also gives -1 for a child ended by a signal, and that child is already reaped.
    // exit_status_ tells the two apart, so SIGKILL goes to a child that is still running.
    if (wait_exit(std::chrono::seconds(5)) == -1 && !exit_status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (fd_ >= 0) close(fd_);
  // After a failed test the folder stays, with stderr.txt and the program's data to look at.
  if (own_home_ && !::testing::Test::HasFailure()) {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
}

std::optional<nlohmann::json> AppUnderTest::read_message(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // One read may bring several lines or part of one, so the buffer is searched before the socket
    // is polled and the rest is kept for the next call.
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      // With exceptions off, a line that is not JSON comes back as a discarded value instead of
      // throwing.
      return nlohmann::json::parse(line, nullptr, false);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check, which decides whether to
    // give up.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[65536];
    ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

void AppUnderTest::note(const nlohmann::json& message) {
  if (message.value("event", "") == "loaded") loaded_[message.value("window", "")] = true;
}

nlohmann::json AppUnderTest::request(nlohmann::json req) {
  int id = next_id_++;
  req["id"] = id;
  std::string line = req.dump() + "\n";
  if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    return {{"ok", false}, {"error", "control channel closed"}};
  for (;;) {
    // The 30 seconds apply to each message, not to the whole request, so unrelated events extend
    // the wait.
    auto m = read_message(std::chrono::seconds(30));
    if (!m) return {{"ok", false}, {"error", "no answer on the control channel"}};
    if (m->contains("id") && (*m)["id"] == id) return *m;
    note(*m);
  }
}

nlohmann::json AppUnderTest::value(nlohmann::json req) {
  nlohmann::json answer = request(req);
  EXPECT_TRUE(answer.value("ok", false)) << req.dump() << " -> " << answer.dump();
  return answer.value("value", nlohmann::json());
}

nlohmann::json AppUnderTest::eval(const std::string& window, const std::string& body) {
  return value({{"op", "eval"}, {"window", window}, {"js", body}});
}

nlohmann::json AppUnderTest::invoke(const std::string& window, const std::string& name,
                                    const nlohmann::json& args) {
  // dump() turns the name into a quoted JavaScript string. Both outcomes of the promise become a
  // plain object, so a refused command is still a successful eval and the caller reads the inner
  // "ok".
  std::string body = "return await window.__OSTRANE_INTERNALS__.invoke(" +
                     nlohmann::json(name).dump() + ", " + args.dump() +
                     ").then((value) => ({ok: true, value}), (error) => ({ok: false, error}));";
  return eval(window, body);
}

nlohmann::json AppUnderTest::window(const std::string& label) {
  return value({{"op", "window"}, {"window", label}});
}

bool AppUnderTest::wait_loaded(const std::string& window, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  // A page noted as loaded during an earlier request ends the wait at once. The flag is not reset,
  // so a later reload cannot be awaited this way.
  while (!loaded_[window]) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    auto m = read_message(left);
    if (!m) return loaded_[window];
    note(*m);
  }
  return true;
}

bool AppUnderTest::wait_true(const std::string& window, const std::string& body,
                             std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // Uses request() rather than eval(), because a script that fails now may succeed on a later
    // round and must not fail the test.
    nlohmann::json r = request({{"op", "eval"}, {"window", window}, {"js", body}});
    if (r.value("ok", false) && r["value"] == true) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int AppUnderTest::wait_exit(std::chrono::milliseconds timeout) {
  if (exit_status_) return *exit_status_;
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // The result is kept because a reaped child cannot be waited for again; later calls return
      // the stored value.
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return *exit_status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

std::string AppUnderTest::stderr_text() const {
  std::ifstream in(home_ / "stderr.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace zelvo::test
