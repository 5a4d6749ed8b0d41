// The radicale peer answers authenticated PROPFIND over HTTP and over HTTPS verified against the
// test CA, keeps each user to their own collections, and serves the suite's parallel clients.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "support/peers.h"

namespace zelvo::test {
namespace {

// A request waits as long as the suite waits for anything: the suite shares the machine with
// other builds, and a busy server is slow, not broken.
constexpr long kWaitLimitSeconds = 240;

size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

// The last lines each of the two servers logged, for a failure's message.
std::string server_logs() {
  std::string text;
  for (const char* name : {"http.log", "https.log"}) {
    std::ifstream in(peer_value("radicale", "DIR") + "/" + name);
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
      last.push_back(line);
      if (last.size() > 40) last.pop_front();
    }
    text += std::string("--- ") + name + "\n";
    for (const auto& line : last) text += line + "\n";
  }
  return text;
}

// The HTTP status of a Depth 0 PROPFIND of URL as USER; 0 with the curl error on failure.
long propfind(const std::string& url, const std::string& user, const std::string& password) {
  static const char* body =
      "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><current-user-principal/>"
      "</prop></propfind>";
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Depth: 0");
  headers = curl_slist_append(headers, "Content-Type: application/xml");
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PROPFIND");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
  curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, peer_value("radicale", "CA_FILE").c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kWaitLimitSeconds);
  long status = 0;
  CURLcode rc = curl_easy_perform(curl);
  if (rc == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  } else {
    ADD_FAILURE() << url << ": " << error << "\n" << server_logs();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return status;
}

TEST(RadicalePeer, AnswersPropfindPerUserOverHttpAndHttps) {
  std::string user = peer_value("radicale", "USER");
  std::string pass = peer_value("radicale", "PASS");
  std::string user2 = peer_value("radicale", "USER2");
  std::string pass2 = peer_value("radicale", "PASS2");
  struct Case {
    std::string url;
    std::string user, password;
    long status;
  };
  for (const auto& base : {peer_value("radicale", "DAV_URL"), peer_value("radicale", "DAVS_URL")}) {
    for (const auto& c :
         {Case{base + user + "/", user, pass, 207}, Case{base + user2 + "/", user2, pass2, 207},
          Case{base + user + "/", user, "wrong-password", 401},
          Case{base + user + "/", user2, pass2, 403}}) {
      EXPECT_EQ(propfind(c.url, c.user, c.password), c.status) << c.url << " as " << c.user;
    }
  }
}

// Clients of other tests keep idle connections open for as long as the server lets them; a request
// beside many of them is still answered.
TEST(RadicalePeer, AnswersBesideManyIdleConnections) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(peer_value("radicale", "DAV_PORT"))));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> idle;
  for (int i = 0; i < 16; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    idle.push_back(fd);
  }
  std::string user = peer_value("radicale", "USER");
  EXPECT_EQ(propfind(peer_value("radicale", "DAV_URL") + user + "/", user,
                     peer_value("radicale", "PASS")),
            207);
  for (int fd : idle) close(fd);
}

}  // namespace
}  // namespace zelvo::test
