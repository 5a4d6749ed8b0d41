#include <gtest/gtest.h>

#include "oauth/callback_request.h"

namespace zelvo::oauth {
namespace {

using std::optional;
using std::string;

struct Case {
  string request;
  string path;
  optional<string> code, state, error;
};

TEST(CallbackRequest, ReadsPathAndParameters) {
  const Case cases[] = {
      {"GET /callback?code=abc&state=st_1 HTTP/1.1\r\nHost: x\r\n\r\n",
       "/callback",
       "abc",
       "st_1",
       {}},
      {"GET /callback?state=st_1&&code=abc& HTTP/1.1\r\n", "/callback", "abc", "st_1", {}},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", "/favicon.ico", {}, {}, {}},
      {"POST /other?code=c&state=s HTTP/1.1\r\n", "/other", "c", "s", {}},
      {"GET /callback?error=access_denied&error_description=no&state=s HTTP/1.1\r\n",
       "/callback",
       {},
       "s",
       "access_denied"},
      // %2B is a plus sign, a plus sign stays, a lone "%" stays as written
      {"GET /callback?code=a%2Bb+c%zz%4&state=s HTTP/1.1\r\n", "/callback", "a+b+c%zz%4", "s", {}},
      // decoded bytes that are not UTF-8 keep the value undecoded
      {"GET /callback?code=x%FFy&state=s HTTP/1.1\r\n", "/callback", "x%FFy", "s", {}},
      {"GET /callback?code=%C3%A9 HTTP/1.1\r\n", "/callback", "\xC3\xA9", {}, {}},
      // the last occurrence wins; a bare name is present with an empty value
      {"GET /callback?code=1&code=2&state HTTP/1.1\r\n", "/callback", "2", "", {}},
      // names compare undecoded and case-sensitively
      {"GET /callback?Code=1&co%64e=2 HTTP/1.1\r\n", "/callback", {}, {}, {}},
      {"GET   /callback?code=1\tHTTP/1.1\n", "/callback", "1", {}, {}},
      {"GET /callback?code=1", "/callback", "1", {}, {}},  // no line feed: the whole text
      {"", "", {}, {}, {}},
      {"GET\r\n", "", {}, {}, {}},
      {"\xFF\xFE /callback?code=1 HTTP/1.1\r\n", "/callback", "1", {}, {}},
  };
  for (const auto& c : cases) {
    CallbackRequest request = parse_callback_request(c.request);
    EXPECT_EQ(request.path, c.path) << c.request;
    EXPECT_EQ(request.code, c.code) << c.request;
    EXPECT_EQ(request.state, c.state) << c.request;
    EXPECT_EQ(request.error, c.error) << c.request;
  }
}

TEST(CallbackRequest, ReplacesInvalidUtf8InTheRequestLine) {
  CallbackRequest request = parse_callback_request("GET /callback?state=a\xFF HTTP/1.1\r\n");
  EXPECT_EQ(request.state, "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zelvo::oauth
