/*
 * Checks how server hrefs become full URLs, how names become path segments, and how a URL is
 * reduced to its origin.
 */
#include "dav/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvo::dav {
namespace {

TEST(ResolveHref, ResolvesReferencesAgainstTheBase) {
  struct Case {
    std::string base;
    std::string href;
    std::string expected;
  };
  // A base without a trailing slash loses its last segment, so "/dav/cal" plus "work/" gives
  // "/dav/work/". A base without a scheme is joined as plain text, even with an href that starts
  // with a slash. Hosts come out in lower case, the default port is dropped, spaces are encoded
  // and dot segments are resolved.
  const std::vector<Case> cases = {
      {"https://dav.example.com/dav/", "/dav/cal/work/", "https://dav.example.com/dav/cal/work/"},
      {"https://dav.example.com/dav/", "work/", "https://dav.example.com/dav/work/"},
      {"https://dav.example.com/dav/cal", "work/", "https://dav.example.com/dav/work/"},
      {"https://dav.example.com/dav/", "https://other.example.org/x/",
       "https://other.example.org/x/"},
      {"https://dav.example.com/dav/", "HTTPS://Other.Example.org/x/",
       "https://other.example.org/x/"},
      {"dav/calendars", "/cal/", "dav/calendars/cal/"},
      {"dav/calendars/", "cal/", "dav/calendars/cal/"},
      {"https://dav.example.com:443/a/", "/b", "https://dav.example.com/b"},
      {"http://127.0.0.1:5232/user1/", "/user1/a b/", "http://127.0.0.1:5232/user1/a%20b/"},
      {"http://h/x/y/", "../z/./w", "http://h/x/z/w"},
  };
  for (const auto& c : cases) EXPECT_EQ(dav::resolve_href(c.base, c.href), c.expected) << c.href;
}

TEST(JoinUrlPath, OneSlashBetween) {
  EXPECT_EQ(dav::join_url_path("https://h/cal/", "abc.ics"), "https://h/cal/abc.ics");
  EXPECT_EQ(dav::join_url_path("https://h/cal//", "//abc.ics"), "https://h/cal/abc.ics");
  EXPECT_EQ(dav::join_url_path("https://h/cal", "abc.ics"), "https://h/cal/abc.ics");
}

TEST(EncodePathSegment, KeepsANameInsideItsCollection) {
  EXPECT_EQ(dav::encode_path_segment("9f1c-AB_x.y~z@host"), "9f1c-AB_x.y~z@host");
  // The slash is encoded, so ".." stays part of one segment and cannot climb out of the
  // collection.
  EXPECT_EQ(dav::encode_path_segment("../other/x?y#z"), "..%2Fother%2Fx%3Fy%23z");
  EXPECT_EQ(dav::encode_path_segment("a b%"), "a%20b%25");
  EXPECT_EQ(dav::encode_path_segment("é"), "%C3%A9");
}

TEST(UrlOrigin, SchemeHostAndPort) {
  // Unlike resolve_href, the origin spells out the default port, so URLs with and without ":443"
  // compare equal.
  EXPECT_EQ(dav::url_origin("https://DAV.example.com/x"), "https://dav.example.com:443");
  EXPECT_EQ(dav::url_origin("http://127.0.0.1:5232/user1/"), "http://127.0.0.1:5232");
  EXPECT_EQ(dav::url_origin("ftp://h/"), std::nullopt);
  EXPECT_EQ(dav::url_origin("dav/calendars"), std::nullopt);
}

}  // namespace
}  // namespace zelvo::dav
