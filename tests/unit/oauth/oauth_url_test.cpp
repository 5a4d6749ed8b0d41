/*
 * Checks the two encoders and the sign-in URL built from an authorization request. The encoders
 * differ on a space: percent_encode writes %20 and form_encode writes a plus sign. The URL is
 * compared as a whole, so the order of its parameters and the fixed ones at its end are part of
 * what is tested.
 */
#include <gtest/gtest.h>

#include "oauth/url.h"

namespace zelvo::oauth {
namespace {

TEST(PercentEncode, KeepsUnreservedAndEscapesEveryOtherByte) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"a+b/c?d=e&f", "a%2Bb%2Fc%3Fd%3De%26f"},
      {"\xC3\xA9", "%C3%A9"},  // each UTF-8 byte on its own
      {"http://127.0.0.1:5000/callback", "http%3A%2F%2F127.0.0.1%3A5000%2Fcallback"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.in), c.out) << c.in;
}

TEST(FormEncode, KeepsFieldOrderAndEncodesValues) {
  // The plus in the input must become %2B, since a bare one stands for a space in a form. An empty
  // value keeps its key and equals sign.
  EXPECT_EQ(form_encode({{"grant_type", "refresh_token"}, {"refresh_token", "a b+c/="}, {"x", ""}}),
            "grant_type=refresh_token&refresh_token=a+b%2Bc%2F%3D&x=");
}

TEST(AuthorizationUrl, FollowsTheTemplateExactly) {
  // The fields are filled by position. The scopes are joined with a space before encoding, so the
  // space inside "email x" looks the same as the one between the two entries.
  AuthorizationRequest request{
      "https://idp.example/auth", "my client/\xC3\xA9", loopback_redirect_uri(40123),
      {"openid", "email x"},      "st_state",           "challenge"};
  EXPECT_EQ(authorization_url(request),
            "https://idp.example/auth?response_type=code&client_id=my%20client%2F%C3%A9"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A40123%2Fcallback&scope=openid%20email%20x"
            "&state=st_state&code_challenge=challenge&code_challenge_method=S256"
            "&access_type=offline&prompt=consent");
}

TEST(AuthorizationUrl, NoScopesGivesAnEmptyScopeAndAQueryInAuthUrlIsKept) {
  // An empty client id and an empty scope list still write their keys, with nothing after the
  // equals sign.
  AuthorizationRequest request{"https://idp.example/auth?tenant=x", "", "r", {}, "s", "c"};
  EXPECT_EQ(authorization_url(request),
            "https://idp.example/auth?tenant=x?response_type=code&client_id=&redirect_uri=r"
            "&scope=&state=s&code_challenge=c&code_challenge_method=S256&access_type=offline"
            "&prompt=consent");
}

}  // namespace
}  // namespace zelvo::oauth
