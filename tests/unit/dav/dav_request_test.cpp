// The request layer against a local HTTP server: authorization, statuses, error texts, clipping.
#include "dav/request.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "unit/dav/test_http_server.h"

namespace zelvo::dav {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::TestHttpServer;

// Builds a connection with its own client and token state, so nothing carries over between tests.
// With the default empty tokens the requests sign in with the user name and password.
dav::DavConnection connection(DavTokenValues tokens = {}) {
  return DavConnection{"acct",
                       "user1",
                       "pässword",
                       std::make_shared<platform::http::Client>(),
                       std::make_shared<DavTokenState>(std::move(tokens)),
                       nullptr,
                       nullptr};
}

TEST(DavRequest, BasicAuthorizationHeadersAndBody) {
  TestHttpServer server([](const HttpRequest&) {
    return HttpReply{207, "<multistatus/>", {{"Content-Type", "application/xml"}}};
  });
  auto dav = connection();
  auto body = dav::dav_propfind(dav, server.url("/cal/"), "<propfind/>", "1");
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, "<multistatus/>");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PROPFIND");
  EXPECT_EQ(requests[0].target, "/cal/");
  // The ä of the password takes part as its two UTF-8 bytes C3 A4, so the group "cMOk" stands for
  // p and ä together.
  EXPECT_EQ(requests[0].header("Authorization"),
            "Basic " + std::string("dXNlcjE6cMOkc3N3b3Jk"));  // user1:pässword
  EXPECT_EQ(requests[0].header("Content-Type"), "application/xml; charset=utf-8");
  EXPECT_EQ(requests[0].header("Depth"), "1");
  EXPECT_EQ(requests[0].body, "<propfind/>");

  ASSERT_TRUE(dav::dav_report(dav, server.url("/cal/"), "<r/>", "0"));
  // The list is fetched again after the second call; the earlier copy in requests holds just the
  // PROPFIND. Requests are kept in order of arrival, so index 1 is the REPORT.
  EXPECT_EQ(server.requests()[1].method, "REPORT");
  EXPECT_EQ(server.requests()[1].header("Depth"), "0");
}

TEST(DavRequest, BearerTokenWhenTheAccountHasOne) {
  TestHttpServer server([](const HttpRequest&) { return HttpReply{207, ""}; });
  dav::DavTokenValues tokens;
  tokens.access_token = "tok-123";  // no client id: used as it is, whatever its expiry
  // An expiry of 1 is long past, and both a refresh token and a token URL are set, so the missing
  // client id is the one thing that prevents a refresh. A refresh would reach this same server at
  // /token and make the request count below 2.
  tokens.expires_at = 1;
  tokens.refresh_token = "r";
  tokens.token_url = server.url("/token");
  auto dav = connection(tokens);
  ASSERT_TRUE(dav::dav_report(dav, server.url("/c/"), "", "1"));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok-123");
}

TEST(DavRequest, StatusErrorsQuoteTheClippedBody) {
  // The é fills bytes 199 and 200, counted from zero, so a cut at 200 bytes would fall inside it.
  // The clip steps back to the character's start, which is why the expected text has 199 x's, no
  // é, and then the ellipsis.
  const std::string long_body = std::string(199, 'x') + "é" + std::string(300, 'y');
  TestHttpServer server([&](const HttpRequest& r) {
    if (r.target == "/401") return HttpReply{401, long_body};
    // The single byte E9 is é in ISO-8859-1 and is not valid UTF-8 by itself. The error text must
    // use the charset of the Content-Type header to turn it into a UTF-8 é.
    if (r.target == "/latin1") {
      return HttpReply{500, "caf\xe9", {{"Content-Type", "text/plain; charset=iso-8859-1"}}};
    }
    if (r.target == "/599") return HttpReply{599, "odd"};
    return HttpReply{404, ""};
  });
  auto dav = connection();
  auto unauthorized = dav::dav_propfind(dav, server.url("/401"), "", "0");
  ASSERT_FALSE(unauthorized);
  EXPECT_EQ(unauthorized.error(), "PROPFIND " + server.url("/401") +
                                      " → 401 Unauthorized: " + std::string(199, 'x') + "…");
  auto missing = dav::dav_report(dav, server.url("/404"), "", "1");
  ASSERT_FALSE(missing);
  // With an empty body the colon and the space after the reason phrase still stand at the end.
  EXPECT_EQ(missing.error(), "REPORT " + server.url("/404") + " → 404 Not Found: ");
  auto latin = dav_report(dav, server.url("/latin1"), "", "1");
  EXPECT_EQ(latin.error(),
            "REPORT " + server.url("/latin1") + " → 500 Internal Server Error: café");
  auto odd = dav_report(dav, server.url("/599"), "", "1");
  // 599 has no registered reason phrase, so a fixed placeholder takes its place and the body is
  // still quoted.
  EXPECT_EQ(odd.error(), "REPORT " + server.url("/599") + " → 599 <unknown status code>: odd");
}

TEST(DavRequest, NothingIsSentForABadUrlOrHeader) {
  TestHttpServer server([](const HttpRequest&) { return HttpReply{207, ""}; });
  auto dav = connection();
  auto no_scheme = dav::dav_propfind(dav, "dav.example.com/cal/", "", "1");
  ASSERT_FALSE(no_scheme);
  EXPECT_TRUE(no_scheme.error().starts_with("PROPFIND dav.example.com/cal/: "))
      << no_scheme.error();
  // The depth value goes into a header, where a CR LF would start a second header line. The whole
  // request is refused, and the error has the same method and URL prefix as a bad URL.
  auto split = dav_propfind(dav, server.url("/c/"), "", "1\r\nX-Injected: yes");
  ASSERT_FALSE(split);
  EXPECT_TRUE(split.error().starts_with("PROPFIND " + server.url("/c/") + ": ")) << split.error();
  // The empty list shows that both errors arose before anything was sent, since the server here
  // would have answered 207.
  EXPECT_TRUE(server.requests().empty());
}

TEST(DavRequest, UnreachableServer) {
  uint16_t port = 0;
  {
    TestHttpServer closed([](const HttpRequest&) { return HttpReply{}; });
    // The port is noted while the server lives, and the end of the block destroys the server. The
    // request below then goes to a local port that was just given up, which fails without
    // depending on an outside host.
    port = closed.port();
  }
  auto dav = connection();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/c/";
  auto result = dav::dav_report(dav, url, "", "1");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("REPORT " + url + ": ")) << result.error();
}

TEST(DavRequest, EveryRequestHasATimeLimit) {
  auto dav = connection();
  // Looks at the built request alone, so the host name never has to resolve.
  EXPECT_EQ(dav::dav_request(dav, "PUT", "https://h/x").timeout, std::chrono::seconds(60));
}

TEST(DavRequest, HelperTexts) {
  // The limit is inclusive: 200 bytes pass unchanged, and the 201st brings the cut and the
  // ellipsis.
  EXPECT_EQ(clip_body(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_EQ(clip_body(std::string(201, 'a')), std::string(200, 'a') + "…");
  // A strong or weak tag that is already quoted passes through unchanged. A bare tag gets double
  // quotes, and single quotes around it are replaced by double ones.
  EXPECT_EQ(if_match_value("\"abc\""), "\"abc\"");
  EXPECT_EQ(if_match_value("abc"), "\"abc\"");
  EXPECT_EQ(if_match_value("'abc'"), "\"abc\"");
  EXPECT_EQ(if_match_value("W/\"abc\""), "W/\"abc\"");
  EXPECT_EQ(status_error("PUT u", 500, "boom", "text/plain"),
            "PUT u → 500 Internal Server Error: boom");
  // An HTML page would only clutter the message, so it is left out together with the colon. Each
  // row is recognised in a different way: by its opening tag without a type, by a doctype after
  // leading spaces despite text/plain, and by the content type alone.
  for (const auto& [body, type] :
       std::vector<std::pair<std::string, std::string>>{{"<html><body>Login</body></html>", ""},
                                                        {"  <!DOCTYPE html><p>x", "text/plain"},
                                                        {"whatever", "text/html; charset=utf-8"}}) {
    EXPECT_EQ(status_error("PROPFIND u", 401, body, type), "PROPFIND u → 401 Unauthorized") << body;
  }
  // The encoded text is "a:b", name and password joined by a colon.
  EXPECT_EQ(basic_authorization("a", "b"), "Basic YTpi");
}

}  // namespace
}  // namespace zelvo::dav
