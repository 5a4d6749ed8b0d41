// The shared HTTP client against local HTTP and HTTPS servers: what the server sees, what comes
// back, redirects, TLS verification, time limits, proxies and connection reuse.
#include "platform/http/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "support/local_http_test.h"
#include "support/scoped_env.h"

namespace zelvo::platform::http {
namespace {

using nlohmann::json;

// Lets a test name just the parts it cares about. The default limit of 60 seconds is far above
// what the local server needs, so only tests that pass their own limit run into it.
Request req(std::string url, std::string method = "GET", Headers headers = {},
            std::optional<std::string> body = std::nullopt,
            std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  Request r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.body = std::move(body);
  r.timeout = timeout;
  return r;
}

class HttpClientTest : public test::LocalHttpTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp only returns from that function; the macro makes this one
    // return as well, so that it does not go on without a server.
    ASSERT_NO_FATAL_FAILURE(LocalHttpTest::SetUp());
    // With the directory unset, a value from the developer's own environment cannot decide whether
    // the test certificates are trusted.
    set_env("SSL_CERT_DIR", std::nullopt);
  }

  static json echo_of(const Response& r) { return json::parse(r.body); }

  Client client_;
};

TEST_F(HttpClientTest, SendsMethodHeadersInOrderAndBody) {
  // This local variable hides the helper function of the same name for the rest of the test.
  Request req{.method = "POST",
              .url = server_->http("/echo"),
              .headers = {{"Content-Type", "text/xml"},
                          {"Cookie", "session=abc"},
                          {"User-Agent", "ZelvoDesktop/2.0"}},
              .body = "<ping/>"};
  auto reply = client_.send(req);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->status, 200);
  const json echo = echo_of(*reply);
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["body"], "<ping/>");
  std::vector<std::string> names;
  // The server echoes each header as a pair of name and value in the order received, so h[0] is
  // the name.
  for (const auto& h : echo["headers"]) names.push_back(h[0]);
  // Host and Accept come first from the client; ours follow in the order given.
  const std::vector<std::string> expected{"Host",   "Accept",     "Content-Type",
                                          "Cookie", "User-Agent", "Content-Length"};
  EXPECT_EQ(names, expected);
  // Indexes follow the expected order above: 1 is Accept, 3 is Cookie.
  EXPECT_EQ(echo["headers"][1][1], "*/*");
  EXPECT_EQ(echo["headers"][3][1], "session=abc");
}

TEST_F(HttpClientTest, SpacesAndNonAsciiInTheUrlAreSentEncoded) {
  // The two bytes C3 BC are "ü" in UTF-8, and each is escaped by itself as %C3%BC. The space
  // becomes %20, not a plus sign, in the query too.
  auto reply = client_.send(req(server_->http("/echo?name=a b \xC3\xBC")));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(echo_of(*reply)["target"], "/echo?name=a%20b%20%C3%BC");
  // The reply reports the URL in the form that was sent, not the form the caller gave.
  EXPECT_EQ(reply->url, server_->http("/echo?name=a%20b%20%C3%BC"));
}

TEST_F(HttpClientTest, AnyMethodTokenIsSentAsGivenWithItsBody) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
    std::string expected_body;
    bool has_content_length;
  };
  // Content-Length is expected when there is a body, whatever the method, and for PUT even without
  // one. A bodiless GET or DELETE must not announce any length.
  const Case cases[] = {
      {"PROPFIND", "<propfind/>", "<propfind/>", true},
      {"GET", "query", "query", true},
      {"DELETE", std::nullopt, "", false},
      {"PUT", std::nullopt, "", true},  // an empty body, announced as such
      {"GET", std::nullopt, "", false},
  };
  for (const auto& c : cases) {
    auto reply = client_.send(req(server_->http("/echo"), c.method, {}, c.body));
    ASSERT_TRUE(reply.ok()) << c.method << ": " << reply.error();
    const json echo = echo_of(*reply);
    EXPECT_EQ(echo["method"], c.method);
    EXPECT_EQ(echo["body"], c.expected_body) << c.method;
    bool content_length = false, content_type = false;
    for (const auto& h : echo["headers"]) {
      content_length |= h[0] == "Content-Length";
      content_type |= h[0] == "Content-Type";
    }
    EXPECT_EQ(content_length, c.has_content_length) << c.method;
    EXPECT_FALSE(content_type) << c.method << ": no Content-Type unless the caller gives one";
  }
}

TEST_F(HttpClientTest, StatusAndBodyOfAnyReplyArePassedThrough) {
  for (int code : {200, 201, 404, 500}) {
    auto reply = client_.send(req(server_->http("/status/" + std::to_string(code))));
    // ok() means that a reply arrived. A 404 or 500 is a reply like any other, and its body is
    // still handed over.
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->status, code);
    EXPECT_EQ(reply->body, "<html><body>status " + std::to_string(code) + "</body></html>");
    EXPECT_EQ(find_header(reply->headers, "content-type"), "text/html");
  }
}

TEST_F(HttpClientTest, FollowsRedirectChains) {
  auto reply = client_.send(req(server_->http("/redirect/5")));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->url, server_->http("/echo"));
  EXPECT_EQ(echo_of(*reply)["method"], "GET");

  // 303 turns a POST into a GET without its body; 307 and 308 repeat it whole.
  struct Case {
    int code;
    std::string method;
    std::string body;
  };
  // 301 and 302 are expected to change the POST just as 303 does. The body "data" must arrive
  // again only after 307 and 308.
  for (const auto& c : {Case{301, "GET", ""}, Case{302, "GET", ""}, Case{303, "GET", ""},
                        Case{307, "POST", "data"}, Case{308, "POST", "data"}}) {
    auto r = client_.send(req(server_->http("/redirect/1?code=" + std::to_string(c.code)), "POST",
                              {{"Content-Type", "text/plain"}}, "data"));
    ASSERT_TRUE(r.ok()) << r.error();
    const json echo = echo_of(*r);
    EXPECT_EQ(echo["method"], c.method) << c.code;
    EXPECT_EQ(echo["body"], c.body) << c.code;
  }
}

TEST_F(HttpClientTest, TenRedirectsAreFollowedAndAnEleventhFails) {
  auto ten = client_.send(req(server_->http("/redirect/10")));
  ASSERT_TRUE(ten.ok()) << ten.error();
  EXPECT_EQ(ten->status, 200);

  // exchange is used where a test looks at the kind of failure; the tests that need only the text
  // use send.
  auto eleven = client_.exchange(req(server_->http("/redirect/11")));
  ASSERT_FALSE(eleven.ok());
  EXPECT_EQ(eleven.failure().kind, FailureKind::kRedirect);
  // rfind with position 0 matches only at the very start, so this is a prefix check. The tenth
  // redirect leads from /redirect/2 to /redirect/1, whose own redirect would be the eleventh, so
  // that is the URL the message names.
  EXPECT_EQ(
      eleven.failure().message.rfind(
          "error following redirect for url (" + server_->http("/redirect/1?code=302") + ")", 0),
      0u)
      << eleven.failure().message;
}

TEST_F(HttpClientTest, RedirectToAnotherSchemeFails) {
  // The first request is plain HTTP and valid, so the failure counts as a redirect error. The same
  // ftp URL requested directly is a builder error.
  auto r = client_.exchange(req(server_->http("/redirect-to?url=ftp://127.0.0.1/x")));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, FailureKind::kRedirect);
}

TEST_F(HttpClientTest, CredentialsAreNotCarriedToAnotherOrigin) {
  // 127.0.0.1 and localhost are different origins although they are the same server.
  const std::string target = server_->http("/echo");
  const std::string other = "http://localhost" + target.substr(target.rfind(':'));
  auto r =
      client_.send(req(server_->http("/redirect-to?url=" + other), "GET",
                       {{"Authorization", "Basic eDp5"}, {"Cookie", "a=b"}, {"X-Kept", "yes"}}));
  ASSERT_TRUE(r.ok()) << r.error();
  const json echo = echo_of(*r);
  std::vector<std::string> names;
  for (const auto& h : echo["headers"]) names.push_back(h[0]);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Authorization"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Cookie"), 0);
  // An ordinary header must survive the change of origin; dropping all of them would also satisfy
  // the two checks above.
  EXPECT_EQ(std::count(names.begin(), names.end(), "X-Kept"), 1);
}

TEST_F(HttpClientTest, HttpsIsVerifiedAgainstSslCertFile) {
  auto ok = client_.send(req(server_->https("/echo")));
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->status, 200);

  // A self-signed certificate is refused, and the text says how to trust it.
  auto self = client_.exchange(req(server_->self_signed("/echo")));
  ASSERT_FALSE(self.ok());
  EXPECT_EQ(self.failure().kind, FailureKind::kSend);
  const std::string& text = self.failure().message;
  EXPECT_EQ(
      text.rfind("error sending request for url (" + server_->self_signed("/echo") + "): ", 0), 0u)
      << text;
  EXPECT_NE(text.find("self-signed"), std::string::npos) << text;
  EXPECT_NE(text.find("SSL_CERT_FILE"), std::string::npos) << text;
}

TEST_F(HttpClientTest, WithoutTheTestCaTheServerIsNotTrusted) {
  // The variable goes before fresh is made, so the result does not depend on when a client reads
  // its trust settings. SetUp has already unset SSL_CERT_DIR, which leaves neither variable naming
  // the test CA.
  test::ScopedEnv no_ca("SSL_CERT_FILE", std::nullopt);
  Client fresh;
  auto r = fresh.exchange(req(server_->https("/echo")));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, FailureKind::kSend);
  EXPECT_NE(r.failure().message.find("SSL_CERT_DIR"), std::string::npos);
}

TEST_F(HttpClientTest, SslCertDirIsTrustedToo) {
  // A directory in the form OpenSSL looks up: the CA under its subject hash.
  const std::string dir = server_->ca_file().substr(0, server_->ca_file().rfind('/')) + "/cadir";
  // The commands are chained with &&, so the status is 0 only if the directory, the copy and the
  // rehash all succeeded. The rehash creates the links named by hash, without which OpenSSL would
  // not find ca.pem.
  ASSERT_EQ(std::system(("mkdir -p " + dir + " && cp " + server_->ca_file() + " " + dir +
                         "/ca.pem && openssl rehash " + dir + " 2>/dev/null")
                            .c_str()),
            0);
  test::ScopedEnv no_file("SSL_CERT_FILE", std::nullopt);
  // A list separated by colons whose first entry does not exist: a missing directory must not keep
  // the next one from being used.
  test::ScopedEnv with_dir("SSL_CERT_DIR", "/nonexistent:" + dir);
  Client fresh;
  auto r = fresh.send(req(server_->https("/echo")));
  EXPECT_TRUE(r.ok()) << r.error();
}

TEST_F(HttpClientTest, RequestsThatCannotBeMadeAreRefusedBeforeSending) {
  const auto before = server_->requests().size();
  struct Case {
    Request request;
    std::string_view expected_start;
  };
  // The last four use a URL that would work, so the header or the method alone causes the refusal.
  // The cookie with a NUL is given its length of 3, since a plain literal would end after "a".
  const Case cases[] = {
      {req("ftp://127.0.0.1/x"), "builder error for url (ftp://127.0.0.1/x)"},
      {req("file:///etc/passwd"), "builder error for url (file:///etc/passwd)"},
      {req("not a url"), "builder error for url (not a url)"},
      {req(server_->http("/echo"), "GET", {{"Cookie", "a=b\r\nX-Injected: 1"}}), "builder error"},
      {req(server_->http("/echo"), "GET", {{"Cookie", std::string("a\0b", 3)}}), "builder error"},
      {req(server_->http("/echo"), "GET", {{"Bad Name", "x"}}), "builder error"},
      {req(server_->http("/echo"), "GET /x HTTP/1.1\r\n"), "builder error"},
  };
  for (const auto& c : cases) {
    auto r = client_.exchange(c.request);
    ASSERT_FALSE(r.ok()) << c.request.url;
    EXPECT_EQ(r.failure().kind, FailureKind::kBuilder);
    EXPECT_EQ(r.failure().message.rfind(c.expected_start, 0), 0u) << r.failure().message;
  }
  // Had one of the requests to /echo gone out, the server would have recorded it and the count
  // would have grown.
  EXPECT_EQ(server_->requests().size(), before);
}

TEST_F(HttpClientTest, TimeLimitCoversTheHeadAndTheBody) {
  // The server holds the head back for 3000 ms against a limit of 300, so no status ever arrives
  // and the failure counts as a send error.
  auto head = client_.exchange(req(server_->http("/slow-head?ms=3000"), "GET", {}, std::nullopt,
                                   std::chrono::milliseconds(300)));
  ASSERT_FALSE(head.ok());
  EXPECT_EQ(head.failure().kind, FailureKind::kSend);
  EXPECT_EQ(head.failure().message.rfind("error sending request for url (", 0), 0u);

  // Here the head arrives and the body is what outlasts the 500 ms limit. The kind changes to
  // kBody, which shows that the limit still runs after the status is in.
  auto body = client_.exchange(req(server_->http("/slow-body?ms=3000"), "GET", {}, std::nullopt,
                                   std::chrono::milliseconds(500)));
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.failure().kind, FailureKind::kBody);
  EXPECT_EQ(body.failure().message.rfind("request or response body error for url (", 0), 0u)
      << body.failure().message;
}

TEST_F(HttpClientTest, ConnectFailureIsASendError) {
  // Relies on nothing listening on port 1 of the loopback address.
  auto r = client_.exchange(req("http://127.0.0.1:1/"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, FailureKind::kSend);
  EXPECT_EQ(r.failure().message.rfind("error sending request for url (http://127.0.0.1:1/): ", 0),
            0u);
}

TEST_F(HttpClientTest, ConnectionIsReusedAcrossCalls) {
  for (auto url : {server_->http("/echo"), server_->https("/echo")}) {
    // A new client for each URL starts with no connections, so the count of idle ones below is
    // exactly 1 in both rounds.
    Client client;
    auto first = client.send(req(url));
    auto second = client.send(req(url));
    ASSERT_TRUE(first.ok() && second.ok());
    // The server reports the port the client connected from; the same port twice means the same
    // TCP connection.
    EXPECT_EQ(echo_of(*first)["client_port"], echo_of(*second)["client_port"]) << url;
    EXPECT_EQ(client.idle_connections(), 1u);
  }
}

TEST_F(HttpClientTest, ConcurrentRequestsShareOneClient) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        auto r = client_.send(req(server_->https("/echo")));
        if (r.ok() && r->status == 200) ++ok;
      }
    });
  }
  for (auto& t : threads) t.join();
  // 8 threads with 5 requests each make 40. At most 8 are under way at once, so no more than 8
  // connections should be left idle.
  EXPECT_EQ(ok.load(), 40);
  EXPECT_LE(client_.idle_connections(), 8u);
}

TEST_F(HttpClientTest, ProxyVariablesAreHonoured) {
  // The test server answers absolute-URL requests as a forward proxy would.
  for (const char* variable : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    // Declared inside the loop so that each variable is tried by itself. The host name cannot be
    // resolved, so a reply can only have come through the proxy.
    test::ScopedEnv proxy(variable, server_->proxy_address());
    auto r = client_.send(req("http://zelvo-test.invalid/echo"));
    ASSERT_TRUE(r.ok()) << variable << ": " << r.error();
    const json echo = echo_of(*r);
    EXPECT_TRUE(echo["proxied"].get<bool>()) << variable;
    EXPECT_EQ(echo["target"], "http://zelvo-test.invalid/echo");
  }
  // A host in NO_PROXY goes direct (and this one cannot be resolved).
  test::ScopedEnv proxy("http_proxy", server_->proxy_address());
  test::ScopedEnv bypass("NO_PROXY", "zelvo-test.invalid");
  // The same URL succeeded through the proxy above, so this failure shows that the proxy was
  // passed over.
  auto direct = client_.exchange(req("http://zelvo-test.invalid/echo"));
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.failure().kind, FailureKind::kSend);
}

}  // namespace
}  // namespace zelvo::platform::http
