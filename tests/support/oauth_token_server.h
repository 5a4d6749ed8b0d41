// A token endpoint for the sign-in tests: plain HTTP/1.1 on 127.0.0.1, one request per
// connection, answered from a queue of scripted replies; it records every request it received.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zelvo::test {

class OAuthTokenServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
  };
  struct Received {
    std::string method;
    std::string target;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> form;  // the decoded fields, in order
  };

  // Listens on a free port; the test fails when it cannot.
  OAuthTokenServer();
  ~OAuthTokenServer();
  OAuthTokenServer(const OAuthTokenServer&) = delete;
  OAuthTokenServer& operator=(const OAuthTokenServer&) = delete;

  // "http://127.0.0.1:{port}/token".
  std::string url() const;
  uint16_t port() const { return port_; }

  // Queues the reply to the next request; without one queued the server answers 500.
  void push_reply(Reply reply);
  // Waits (up to 10 s) until at least `count` requests arrived; answers every request so far.
  std::vector<Received> wait_for_requests(size_t count);
  std::vector<Received> received();

 private:
  void serve();
  void handle(int connection);

  int listen_fd_ = -1;
  int stop_fd_ = -1;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Reply> replies_;
  std::vector<Received> received_;
  std::thread thread_;
};

// Decodes an application/x-www-form-urlencoded body ("+" is a space).
std::vector<std::pair<std::string, std::string>> decode_form(const std::string& body);

}  // namespace zelvo::test
