/*
 * Checks the helpers that make a token endpoint's reply fit to quote in an error text: secrets are
 * replaced, the length is bounded and broken UTF-8 is repaired. Redaction works both by field name
 * and by a list of literal secrets that the caller passes. The redaction cases compare whole
 * output strings, so the text around a cut is checked as well.
 */
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "oauth/reply_text.h"

namespace zelvo::oauth {
namespace {

TEST(RedactedReplyBody, CutsOutTokenValues) {
  struct Case {
    std::string body, expected;
  };
  // An escaped quote does not end a value, and an unterminated value is cut up to the end of the
  // body. A key name inside prose and a value that is not a string, such as 42, stay as they are.
  const Case cases[] = {
      {R"({"access_token":"AT-1","token_type":"Bearer","refresh_token" : "R\"T","id_token":"x"})",
       R"({"access_token":"[redacted]","token_type":"Bearer","refresh_token" : "[redacted]","id_token":"[redacted]"})"},
      {R"({"error":"invalid_grant","error_description":"bad access_token"})",
       R"({"error":"invalid_grant","error_description":"bad access_token"})"},
      {R"({"access_token":"unterminated)", R"({"access_token":"[redacted])"},
      {"access_token=abc&scope=x&refresh_token=def",
       "access_token=[redacted]&scope=x&refresh_token=[redacted]"},
      {R"({"access_token":42})", R"({"access_token":42})"},
      {"not json", "not json"},
  };
  for (const auto& c : cases) EXPECT_EQ(redacted_reply_body(c.body), c.expected) << c.body;
}

TEST(RedactedReplyBody, AnEchoedRequestKeepsNoSecret) {
  // A token endpoint that repeats the form it was sent, or names the secret in its prose.
  const std::string echoed =
      "grant_type=refresh_token&refresh_token=RT-9&client_id=app&client_secret=s3cr%2Bt";
  // Neither listed secret occurs in this body, so both cuts come from the field names alone.
  EXPECT_EQ(redacted_reply_body(echoed, {"s3cr+t-long", "RT-9-long"}),
            "grant_type=refresh_token&refresh_token=[redacted]&client_id=app&client_secret=["
            "redacted]");
  // The listed abcdefgh is also cut from the note, where no field name marks it. The one-letter r
  // and the empty entry change nothing; replacing each r would garble words such as error.
  EXPECT_EQ(redacted_reply_body(
                R"({"error":"invalid_client","client_secret":"abcdefgh","note":"abcdefgh? r"})",
                {"abcdefgh", "r", ""}),
            R"({"error":"invalid_client","client_secret":"[redacted]","note":"[redacted]? r"})");
  EXPECT_EQ(redacted_reply_body("code_verifier=v&password=p"),
            "code_verifier=[redacted]&password=[redacted]");
}

TEST(ShortenedReplyBody, KeepsShortBodiesAndCutsLongOnesAtACharacter) {
  EXPECT_EQ(shortened_reply_body("oops"), "oops");
  std::string exact(200, 'a');
  EXPECT_EQ(shortened_reply_body(exact), exact);

  // 300 bytes go in; 200 are kept and the three-byte ellipsis follows, which makes 203.
  std::string long_page = "<html>" + std::string(294, 'x');
  EXPECT_EQ(shortened_reply_body(long_page), long_page.substr(0, 200) + "\xE2\x80\xA6");

  // A two-byte character across the 200-byte mark is left out whole.
  std::string straddling = std::string(199, 'a') + "\xC3\xA9" + "tail";
  EXPECT_EQ(shortened_reply_body(straddling), std::string(199, 'a') + "\xE2\x80\xA6");

  std::string invalid = std::string(10, 'a') + "\xFF";
  EXPECT_TRUE(base::is_utf8(shortened_reply_body(invalid)));
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSequence) {
  // E2 82 is the start of a three-byte character, so the pair gives one replacement. The literal
  // is split because b is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(base::utf8_lossy("a\xE2\x82"
                             "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(base::utf8_lossy("\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // ED must be followed by 80 to 9F, so it fails alone; A0 and 80 then fail as stray continuation
  // bytes.
  EXPECT_EQ(base::utf8_lossy("\xED\xA0\x80"),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  EXPECT_EQ(base::utf8_lossy("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace zelvo::oauth
