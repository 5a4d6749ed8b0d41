/*
 * Checks how a token endpoint's JSON reply becomes access token, optional refresh token and
 * optional absolute expiry. The current time is passed in by the caller, so expected expiries are
 * exact numbers. A reply that cannot be read gives an error made of a fixed prefix, the reader's
 * own message and the body, which is redacted and shortened before it is quoted.
 */
#include <gtest/gtest.h>

#include "oauth/tokens.h"

namespace zelvo::oauth {
namespace {

// The lifetime is added to this: 3600 gives 1700003600.
constexpr uint64_t kNow = 1'700'000'000;

TEST(ParseTokenResponse, ReadsTheReplyAndTurnsTheLifetimeIntoAnExpiry) {
  struct Case {
    std::string body;
    OAuthTokens expected;
  };
  // The expected values are access token, refresh token and expiry, in that order. A null refresh
  // token or lifetime counts as absent, and undeclared keys such as id_token are skipped. A
  // lifetime of 0 is still a lifetime: it gives kNow, not an empty expiry.
  const Case cases[] = {
      {R"({"access_token":"a","token_type":"Bearer","scope":"x y","expires_in":3600})",
       {"a", std::nullopt, kNow + 3600}},
      {R"({"access_token":"a","refresh_token":"r","id_token":"i"})", {"a", "r", std::nullopt}},
      {R"( {"access_token":"a","refresh_token":null,"expires_in":null} )"
       "\n",
       {"a", std::nullopt, std::nullopt}},
      {R"({"access_token":"","expires_in":0})", {"", std::nullopt, kNow}},
      {R"({"access_token":"a","expires_in":18446744073709551615})",
       {"a", std::nullopt, kNow - 1}},  // wraps as unsigned 64-bit
  };
  for (const auto& c : cases) {
    auto tokens = parse_token_response(c.body, kNow);
    ASSERT_TRUE(tokens.ok()) << c.body << ": " << tokens.error();
    EXPECT_EQ(*tokens, c.expected) << c.body;
  }
}

TEST(ParseTokenResponse, RejectsWhatIsNotExactlyOneReply) {
  struct Case {
    std::string body;
    std::string reader_says;  // part of the reader's message
  };
  // The lifetime must be written as a plain unsigned integer, so even 1e3, a whole number, is
  // refused. Null is accepted for the refresh token but not for the access token.
  const Case cases[] = {
      {R"({"token_type":"Bearer"})", "missing field `access_token`"},
      {R"({"access_token":"a","access_token":"b"})", "duplicate field `access_token`"},
      {R"({"access_token":"a","expires_in":"3600"})", "expected u64"},
      {R"({"access_token":"a","expires_in":3600.5})", "expected u64"},
      {R"({"access_token":"a","expires_in":-1})", "expected u64"},
      {R"({"access_token":"a","expires_in":1e3})", "expected u64"},
      {R"({"access_token":"a"} {})", "trailing characters"},
      {R"({"access_token":null})", "expected a string"},
      {"", "EOF"},
  };
  for (const auto& c : cases) {
    auto tokens = parse_token_response(c.body, kNow);
    ASSERT_FALSE(tokens.ok()) << c.body;
    // rfind with position 0 can match only at the start, so this checks the prefix without
    // searching the rest.
    EXPECT_EQ(tokens.error().rfind("parse token JSON: ", 0), 0u) << tokens.error();
    EXPECT_NE(tokens.error().find(c.reader_says), std::string::npos) << tokens.error();
    EXPECT_NE(tokens.error().find(" (body: "), std::string::npos) << tokens.error();
  }
}

TEST(ParseTokenResponse, QuotesTheBodyShortenedAndWithoutTokens) {
  auto short_body = parse_token_response("not json", kNow);
  ASSERT_FALSE(short_body.ok());
  // The expected ending, from the space to the closing bracket, is 17 bytes long.
  EXPECT_EQ(short_body.error().substr(short_body.error().size() - 17), " (body: not json)");

  std::string page = "<html>" + std::string(294, 'x') + "</html>";
  auto long_body = parse_token_response(page, kNow);
  ASSERT_FALSE(long_body.ok());
  std::string tail = " (body: " + page.substr(0, 200) + "\xE2\x80\xA6)";
  EXPECT_EQ(long_body.error().substr(long_body.error().size() - tail.size()), tail);

  // The repeated key makes the reader fail after real token values have been seen, so the quoted
  // body is where they could leak.
  auto with_token = parse_token_response(
      R"({"access_token":"AT-SECRET","refresh_token":"RT-SECRET","access_token":"AT2-SECRET"})",
      kNow);
  ASSERT_FALSE(with_token.ok());
  EXPECT_EQ(with_token.error().find("SECRET"), std::string::npos) << with_token.error();
  EXPECT_NE(with_token.error().find(R"("access_token":"[redacted]")"), std::string::npos);
  // The comparison stops before the column number, which is therefore left open.
  EXPECT_EQ(with_token.error().rfind(
                "parse token JSON: duplicate field `access_token` at line 1 column ", 0),
            0u)
      << with_token.error();
}

}  // namespace
}  // namespace zelvo::oauth
