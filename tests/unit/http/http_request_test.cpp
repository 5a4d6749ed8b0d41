// What the HTTP client decides before and between exchanges: request checks, proxy choice from
// the environment, redirect rules and the pool of idle connections.
#include <gtest/gtest.h>

#include <map>

#include "platform/http/easy_pool.h"
#include "platform/http/proxy_env.h"
#include "platform/http/redirect.h"
#include "platform/http/request_check.h"

namespace zelvo::platform::http {
namespace {

TEST(CheckUrl, OnlyAbsoluteHttpAndHttps) {
  struct Case {
    std::string url;
    bool ok;
    std::string host;
    long port;
  };
  // The host comes back in lower case and an IPv6 address without its brackets. A port missing
  // from the URL is filled in from the scheme, 80 or 443, and the scheme itself may be in
  // capitals. For refused URLs the host and port columns are mere placeholders.
  const Case cases[] = {
      {"http://example.org/x", true, "example.org", 80},
      {"https://Example.org:8443/x?y#z", true, "example.org", 8443},
      {"HTTPS://[::1]/", true, "::1", 443},
      {"ftp://example.org/", false, "", 0},
      {"file:///etc/passwd", false, "", 0},
      {"/relative/path", false, "", 0},
      {"not a url", false, "", 0},
      {"", false, "", 0},
      {"http://exa\r\nmple.org/", false, "", 0},
  };
  for (const auto& c : cases) {
    auto parts = check_url(c.url);
    EXPECT_EQ(parts.ok(), c.ok) << c.url;
    // Needs both flags, so a URL accepted by mistake fails once, on the line above, and is not
    // also compared with the placeholders.
    if (parts.ok() && c.ok) {
      EXPECT_EQ(parts->host, c.host);
      EXPECT_EQ(parts->port, c.port);
    }
  }
}

TEST(NormalizeUrl, EncodesWhatBrowsersEncodeAfterTheHost) {
  // The part up to the end of the host is left alone, even with non-ASCII letters in it. After it,
  // blanks, quotes, brackets and bytes beyond ASCII become percent codes, in query and fragment
  // too. A "%20" already present stays as it is, so normalizing twice does not turn it into
  // "%2520". Text that is no URL comes back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"http://h/a b", "http://h/a%20b"},
      {"http://h/\xC3\xBC?x=\xC3\xBC", "http://h/%C3%BC?x=%C3%BC"},
      {"https://b\xC3\xBC"
       "cher.de/x y",
       "https://b\xC3\xBC"
       "cher.de/x%20y"},
      {"http://h?q=a b#frag x", "http://h?q=a%20b#frag%20x"},
      {"http://h/a%20b\"<>`{}\t", "http://h/a%20b%22%3C%3E%60%7B%7D%09"},
      {"http://h", "http://h"},
      {"http://h:8080/", "http://h:8080/"},
      {"not a url", "not a url"},
      {"http://h/a\r\nb", "http://h/a\r\nb"},  // left for check_url to refuse
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_url(in), out) << in;
  // Normalizing must not hide a line break by encoding it; the check that follows still has to see
  // and refuse it.
  EXPECT_FALSE(check_url(normalize_url("http://h/a\r\nb")).ok());
  EXPECT_TRUE(check_url(normalize_url("http://h/a b")).ok());
}

TEST(CheckRequestHead, RefusesWhatCouldSplitTheRequest) {
  // Builds a request that is valid except perhaps for the one header, so the result depends on
  // that header alone.
  auto with_header = [](std::string name, std::string value) {
    Request r;
    r.url = "http://x/";
    r.headers = {{std::move(name), std::move(value)}};
    return check_request_head(r).ok();
  };
  EXPECT_TRUE(with_header("Cookie", "a=b; c=d"));
  // Tabs, bytes above 0x7F and empty values are allowed in a header value. Line breaks, NUL and
  // the DEL character 0x7F are not, since a line break would begin a new header.
  EXPECT_TRUE(with_header("X-Tab", "a\tb"));
  EXPECT_TRUE(with_header("X-Latin", "caf\xE9"));
  EXPECT_TRUE(with_header("X-Empty", ""));
  EXPECT_FALSE(with_header("Cookie", "a\r\nX-Evil: 1"));
  EXPECT_FALSE(with_header("Cookie", "a\nb"));
  EXPECT_FALSE(with_header("Cookie", std::string("a\0b", 3)));
  EXPECT_FALSE(with_header("Cookie", "a\x7f"));
  // Names are stricter than values: blanks, colons and the empty name are refused.
  EXPECT_FALSE(with_header("Bad Name", "x"));
  EXPECT_FALSE(with_header("Bad:Name", "x"));
  EXPECT_FALSE(with_header("", "x"));

  Request r;
  r.url = "http://x/";
  // Methods are judged by their characters and not by a fixed list, so WebDAV's PROPFIND and the
  // hyphen in M-SEARCH pass, while a space or line break would alter the request line.
  for (const char* method : {"GET", "PROPFIND", "M-SEARCH"}) {
    r.method = method;
    EXPECT_TRUE(check_request_head(r).ok()) << method;
  }
  for (const char* method : {"", "GET /", "GET\r\n"}) {
    r.method = method;
    EXPECT_FALSE(check_request_head(r).ok()) << method;
  }
}

TEST(ProxyForScheme, LowerCaseFirstThenUpperThenAll) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    std::string name;
    Env env;
    std::string scheme;
    std::string proxy;
    std::string no_proxy;
  };
  // The variable for the scheme comes before the one for all schemes, and lower case before upper.
  // HTTP_PROXY is ignored when REQUEST_METHOD is set, because under CGI a Proxy header sent by the
  // client arrives under that very name.
  const Case cases[] = {
      {"none", {}, "http", "", ""},
      {"http lower", {{"http_proxy", "http://a:1"}}, "http", "http://a:1", ""},
      {"http upper", {{"HTTP_PROXY", "http://b:1"}}, "http", "http://b:1", ""},
      {"lower wins",
       {{"http_proxy", "http://a:1"}, {"HTTP_PROXY", "http://b:1"}},
       "http",
       "http://a:1",
       ""},
      {"upper ignored under CGI",
       {{"HTTP_PROXY", "http://b:1"}, {"REQUEST_METHOD", "GET"}},
       "http",
       "",
       ""},
      {"https own variable",
       {{"HTTPS_PROXY", "http://c:1"}, {"http_proxy", "http://a:1"}},
       "https",
       "http://c:1",
       ""},
      {"all proxy as fallback", {{"ALL_PROXY", "socks5://d:1"}}, "https", "socks5://d:1", ""},
      {"scheme variable before all",
       {{"all_proxy", "http://d:1"}, {"http_proxy", "http://a:1"}},
       "http",
       "http://a:1",
       ""},
      {"no_proxy",
       {{"http_proxy", "http://a:1"}, {"NO_PROXY", "localhost,.corp"}},
       "http",
       "http://a:1",
       "localhost,.corp"},
      {"empty means unset",
       {{"http_proxy", ""}, {"HTTP_PROXY", "http://b:1"}},
       "http",
       "http://b:1",
       ""},
  };
  for (const auto& c : cases) {
    // Reports an empty variable as absent. The last row relies on this: the empty http_proxy is
    // skipped and HTTP_PROXY is used.
    EnvLookup env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end() || it->second.empty()) return std::nullopt;
      return it->second;
    };
    const ProxyChoice choice = proxy_for_scheme(c.scheme, env);
    EXPECT_EQ(choice.proxy, c.proxy) << c.name;
    EXPECT_EQ(choice.no_proxy, c.no_proxy) << c.name;
  }
}

TEST(NextHop, MethodBodyAndCredentialsAfterARedirect) {
  const Hop post{"POST",
                 "http://a/x",
                 {{"Content-Type", "text/xml"},
                  {"Authorization", "Bearer t"},
                  {"Cookie", "s=1"},
                  {"X-Other", "1"}},
                 "<x/>"};
  // Three origins: a_tls has the same host as a but another scheme and port, and b differs in its
  // host alone.
  const UrlParts a{"http", "a", 80}, a_tls{"https", "a", 443}, b{"http", "b", 80};

  // These three turn a POST into a GET without a body, so the Content-Type that described the body
  // goes as well. Authorization stays, because the target has the same origin.
  for (long status : {301L, 302L, 303L}) {
    const Hop hop = next_hop(post, a, status, "http://a/y", a);
    EXPECT_EQ(hop.method, "GET") << status;
    EXPECT_FALSE(hop.body) << status;
    EXPECT_FALSE(find_header(hop.headers, "Content-Type")) << status;
    EXPECT_EQ(find_header(hop.headers, "Authorization"), "Bearer t") << status;
    EXPECT_EQ(hop.url, "http://a/y");
  }
  // 307 and 308 repeat the request as it was, with its method, body and all four headers.
  for (long status : {307L, 308L}) {
    const Hop hop = next_hop(post, a, status, "http://a/y", a);
    EXPECT_EQ(hop.method, "POST");
    EXPECT_EQ(hop.body, "<x/>");
    EXPECT_EQ(hop.headers.size(), 4u);
  }
  // The change to GET on 301 and 302 is for POST alone. A WebDAV or PUT request keeps its method
  // and body there, as it would otherwise turn into a plain read; only 303 makes it a GET.
  for (const char* method : {"PROPFIND", "REPORT", "PUT", "DELETE"}) {
    Hop dav = post;
    dav.method = method;
    for (long status : {301L, 302L, 307L, 308L}) {
      const Hop hop = next_hop(dav, a, status, "http://a/y", a);
      EXPECT_EQ(hop.method, method) << status;
      EXPECT_EQ(hop.body, "<x/>") << status;
      EXPECT_EQ(find_header(hop.headers, "Content-Type"), "text/xml") << status;
    }
    EXPECT_EQ(next_hop(dav, a, 303, "http://a/y", a).method, "GET");
  }
  Hop head = post;
  head.method = "HEAD";
  head.body.reset();
  // HEAD survives even a 303, so the client does not start to fetch a body nobody asked for.
  EXPECT_EQ(next_hop(head, a, 303, "http://a/y", a).method, "HEAD");

  // Another host, or the same host under another scheme and port, loses the credentials while
  // other headers travel on. Status 307 is used because it changes nothing else.
  for (const UrlParts& other : {b, a_tls}) {
    const Hop hop = next_hop(post, a, 307, "x", other);
    EXPECT_FALSE(find_header(hop.headers, "Authorization"));
    EXPECT_FALSE(find_header(hop.headers, "cookie"));
    EXPECT_EQ(find_header(hop.headers, "X-Other"), "1");
  }
  EXPECT_TRUE(is_redirect_status(308));
  // 304 answers a conditional request and 300 offers a choice, so neither is followed.
  EXPECT_FALSE(is_redirect_status(304));
  EXPECT_FALSE(is_redirect_status(300));
}

TEST(EasyPool, PrefersTheSameOriginAndBoundsIdleHandles) {
  // At most two idle handles per origin, each kept for up to 90 seconds.
  EasyPool pool(2, std::chrono::seconds(90));
  EasyHandle a1 = pool.take("http://a:80");
  EasyHandle a2 = pool.take("http://a:80");
  EasyHandle a3 = pool.take("http://a:80");
  EasyHandle b1 = pool.take("http://b:80");
  // The raw pointers are noted before the handles are moved into the pool, so a handle can be
  // recognised when it comes out again.
  CURL* const b_raw = b1.get();
  CURL* const a2_raw = a2.get();
  pool.give_back(std::move(b1), "http://b:80");
  pool.give_back(std::move(a1), "http://a:80");
  pool.give_back(std::move(a2), "http://a:80");
  pool.give_back(std::move(a3), "http://a:80");  // a third idle one for a: the oldest goes
  // Two for a and one for b: the limit counts per origin, so b's handle is not pushed out by those
  // for a.
  EXPECT_EQ(pool.idle_count(), 3u);

  EasyHandle again = pool.take("http://b:80");
  EXPECT_EQ(again.get(), b_raw);
  // An empty origin tells the pool to drop the handle instead of keeping it.
  pool.give_back(std::move(again), "");  // a broken connection is not kept
  EXPECT_EQ(pool.idle_count(), 2u);

  EasyHandle other = pool.take("http://c:80");  // none for c: the newest idle one
  // a2 and a3 are idle at this point and a3 was returned later, so a3 is handed out and a2 remains
  // as the single idle one.
  EXPECT_NE(other.get(), a2_raw);
  EXPECT_EQ(pool.idle_count(), 1u);
}

TEST(EasyPool, IdleHandlesExpire) {
  // With a limit of zero the returned handle is already too old at the next take, so it is
  // discarded and a new one is made, leaving the pool empty.
  EasyPool pool(8, std::chrono::milliseconds(0));
  pool.give_back(EasyHandle(curl_easy_init()), "http://a:80");
  EasyHandle fresh = pool.take("http://a:80");
  EXPECT_TRUE(fresh);
  EXPECT_EQ(pool.idle_count(), 0u);
}

}  // namespace
}  // namespace zelvo::platform::http
