/*
 * Starts a program with pipes on its three standard streams, feeds it the input while collecting
 * both outputs, then reaps it and turns its wait status into one number. The helpers build the
 * null-terminated arrays posix_spawnp wants, and Pipe owns the descriptors, so early returns close
 * them too. A failure before the program runs leaves exit_code at -1 and puts the reason in err.
 * Calling this sets SIGPIPE to ignored for the whole test process, and it stays so afterwards.
 */
#include "support/command.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace zelvo::test {

namespace {

// The environment of this process with ENV laid over it.
std::vector<std::string> merged_environment(const std::vector<std::string>& env) {
  std::vector<std::string> result;
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    bool replaced = false;
    // Names are compared up to the first '='. With A=1 inherited and A=2 in env, A=1 is dropped
    // here and A=2 is appended below, so the program sees one A.
    for (const auto& over : env) replaced = replaced || name_of(over) == name_of(entry);
    if (!replaced) result.push_back(entry);
  }
  result.insert(result.end(), env.begin(), env.end());
  return result;
}

// The pointers lead into the strings themselves, so the vector must outlive the result and stay
// unchanged meanwhile. The closing nullptr is how the spawn call finds the end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd) {
      if (f >= 0) close(f);
    }
  }
  bool open() { return pipe2(fd, O_CLOEXEC) == 0; }
  void close_end(int i) {
    close(fd[i]);
    // -1 keeps the destructor from closing the number a second time, and poll skips negative
    // descriptors.
    fd[i] = -1;
  }
};

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv, const std::string& input,
                          const std::vector<std::string>& env) {
  CommandResult result;
  if (argv.empty()) {
    result.err = "no program given";
    return result;
  }
  Pipe in, out, err;
  if (!in.open() || !out.open() || !err.open()) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  // A program that leaves before reading all of INPUT must not end this process with SIGPIPE; the
  // program itself starts with the default disposition.
  std::signal(SIGPIPE, SIG_IGN);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without this flag the signal set above is ignored and the program would inherit the ignored
  // SIGPIPE.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = merged_environment(env);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, pointers(args).data(),
                        pointers(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    // posix_spawnp returns the error number itself, so rc is used and not errno.
    result.err = argv[0] + ": " + std::strerror(rc);
    return result;
  }
  // The parent's copies of the child's ends must go: while out.fd[1] or err.fd[1] stayed open
  // here, the reads below would never see end of file and the loop would not finish.
  in.close_end(0);
  out.close_end(1);
  err.close_end(1);
  if (input.empty()) in.close_end(1);

  size_t written = 0;
  char buffer[4096];
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[3] = {{in.fd[1], POLLOUT, 0}, {out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) {
      ssize_t n = write(in.fd[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == input.size()) in.close_end(1);
    }
    for (int i = 1; i <= 2; ++i) {
      // Any event leads to a read, since at hang-up poll may report POLLHUP without POLLIN; the
      // read then returns 0 and closes the end.
      if (fds[i].revents == 0) continue;
      Pipe& p = i == 1 ? out : err;
      ssize_t n = read(p.fd[0], buffer, sizeof buffer);
      if (n > 0) {
        (i == 1 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        p.close_end(0);
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3; a program killed by signal 9 gives 128 + 9 = 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace zelvo::test
