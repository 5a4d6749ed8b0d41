/*
 * Checks the shape and spread of random tokens, and that the PKCE challenge is the URL-safe Base64
 * form of a SHA-256 hash.
 */
#include <gtest/gtest.h>

#include <set>

#include "oauth/random.h"

namespace zelvo::oauth {
namespace {

// The set is the 64 characters of URL-safe Base64, without the "=" padding. An empty text passes,
// so the length is checked separately.
bool url_safe(const std::string& text) {
  return text.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
         std::string::npos;
}

TEST(OAuthRandomToken, HasThePrefixTheLengthAndOnlyUrlSafeCharacters) {
  auto state = oauth_random_token("st_", 24);
  auto verifier = oauth_random_token("vf_", 64);
  ASSERT_TRUE(state.ok());
  ASSERT_TRUE(verifier.ok());
  // The length includes the prefix: 24 characters are "st_" and 21 random ones.
  EXPECT_EQ(state->size(), 24u);
  EXPECT_EQ(state->substr(0, 3), "st_");
  EXPECT_EQ(verifier->size(), 64u);
  EXPECT_EQ(verifier->substr(0, 3), "vf_");
  EXPECT_TRUE(url_safe(*state)) << *state;
  EXPECT_TRUE(url_safe(*verifier)) << *verifier;
}

TEST(OAuthRandomToken, DrawsDifferentTokensAndUsesTheWholeAlphabet) {
  std::set<std::string> tokens;
  std::set<char> seen;
  for (int i = 0; i < 200; ++i) {
    auto token = oauth_random_token("vf_", 64);
    ASSERT_TRUE(token.ok());
    tokens.insert(*token);
    // The prefix is skipped so that its characters don't count as drawn.
    for (char c : token->substr(3)) seen.insert(c);
  }
  EXPECT_EQ(tokens.size(), 200u);
  EXPECT_EQ(seen.size(), 64u);  // 12200 draws leave no entry of 64 unseen in practice
}

TEST(PkceChallenge, IsTheUrlSafeUnpaddedSha256OfTheVerifier) {
  // printf %s VERIFIER | openssl dgst -sha256 -binary | base64 | tr '+/' '-_' | tr -d =
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mJ92K9qpvpUdyDzEQgIe89rNFsHOtM"),
            "SXBnVJhNfyV5Gb87z-r_UysJyjpvx7QVnF-xPtySarA");
  // A SHA-256 hash has 256 bits, at 6 bits a character 43 characters without padding, however
  // short the verifier is.
  EXPECT_EQ(pkce_challenge("vf_x").size(), 43u);
}

}  // namespace
}  // namespace zelvo::oauth
