// The peers' SMTP server run for one program test with the login of a Dovecot user: an account
// logs in to both with one name and password, while the shared SMTP peer knows a user of its own.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/web/signed_in_program.h"
#include "support/peers.h"

namespace zelvo::test {

// A free loopback port (closed again; the server takes it right after).
inline int free_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still 0, so bind lets the kernel pick a free one, and getsockname reads
  // back which.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  // sin_port is in network byte order: on a little-endian machine port 40000 would read as 16540
  // without ntohs.
  return ntohs(addr.sin_port);
}

// Owns the server process from constructor to destructor. The constructor does not wait for the
// server to listen, so call ready() before connecting. Copying is deleted because two objects
// would signal and reap the same pid.
class OwnSmtp {
 public:
  OwnSmtp(const std::filesystem::path& dir, const std::string& user, const std::string& password)
      : dir_(dir), port_(free_loopback_port()) {
    std::filesystem::create_directories(dir_ / "spool");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server starts.
    std::ofstream(dir_ / "credentials") << user << ":" << password << "\n";
    const char* source = std::getenv("ZELVO_SOURCE_DIR");
    // posix_spawn does not search PATH, hence the full interpreter path; -u keeps Python from
    // buffering the output that ready() looks for.
    const std::vector<std::string> args = {
        "/usr/bin/python3",
        "-u",
        std::string(source ? source : ".") + "/tests/peers/smtp_server.py",
        "--port",
        std::to_string(port_),
        "--notls-port",
        std::to_string(free_loopback_port()),
        "--cert",
        peer_value("certs", "SERVER_CERT"),
        "--key",
        peer_value("certs", "SERVER_KEY"),
        "--spool",
        (dir_ / "spool").string(),
        "--credentials",
        (dir_ / "credentials").string()};
    std::vector<char*> argv;
    // These pointers refer into args, which must stay unchanged until the spawn.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (dir_ / "smtp.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Runs after the open above, so stderr joins stdout in the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~OwnSmtp() {
    // A pid of -1 would make kill signal every process this user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  OwnSmtp(const OwnSmtp&) = delete;
  OwnSmtp& operator=(const OwnSmtp&) = delete;

  bool ready(std::chrono::milliseconds limit) {
    return pid_ > 0 &&
           until([&] { return log().find("SMTP server ready") != std::string::npos; }, limit);
  }
  std::string log() const { return read_file(dir_ / "smtp.log"); }
  int port() const { return port_; }
  // The received message holding NEEDLE, or "".
  std::string received(const std::string& needle) const {
    std::error_code ec;
    // With ec, a spool that cannot be opened gives an empty loop and "" rather than an exception.
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "spool", ec)) {
      if (e.path().extension() != ".eml") continue;
      std::string text = read_file(e.path());
      if (text.find(needle) != std::string::npos) return text;
    }
    return "";
  }

 private:
  std::filesystem::path dir_;
  int port_;
  pid_t pid_ = -1;
};

}  // namespace zelvo::test
