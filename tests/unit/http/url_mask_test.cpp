// URLs in error texts: user information and the values of query fields named like secrets are
// masked; everything else stays readable.
#include <gtest/gtest.h>

#include "platform/http/url_mask.h"

namespace zelvo::platform::http {
namespace {

TEST(MaskedUrl, HidesUserInformationAndSecretQueryValues) {
  struct Row {
    const char* url;
    const char* masked;
  };
  const Row rows[] = {
      {"https://user:pa55@proxy.example:8080/x", "https://***@proxy.example:8080/x"},
      {"https://ghp_token@example.com/a?b=1", "https://***@example.com/a?b=1"},
      {"https://example.com/dl?file=a.pdf&access_token=xyz&Sig=abc#top",
       "https://example.com/dl?file=a.pdf&access_token=***&Sig=***#top"},
      {"https://example.com/?apiKey=k&sid=1&side=2&Password=&x",
       "https://example.com/?apiKey=***&sid=***&side=2&Password=&x"},
      {"https://example.com/path/with@sign?q=a@b", "https://example.com/path/with@sign?q=a@b"},
      {"http://127.0.0.1:1/redirect/1?code=302", "http://127.0.0.1:1/redirect/1?code=302"},
      {"ftp://127.0.0.1/x", "ftp://127.0.0.1/x"},
      {"not a url?token=t", "not a url?token=***"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(masked_url(row.url), row.masked) << row.url;
}

}  // namespace
}  // namespace zelvo::platform::http
