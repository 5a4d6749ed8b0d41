/*
 * Follows a page request through the embedded assets: the URI becomes a key, the key finds a
 * Brotli-compressed value, and the unpacked bytes go out with a content type and headers. Most
 * tests read the real embedded data through one shared table, while the failure case builds a tiny
 * table of its own. The script hashes, the type detection and the decoder are also tested
 * directly, so a failing response can be traced to the step that caused it.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <set>
#include <string>

#include "host/asset_response.h"
#include "host/brotli_decode.h"
#include "host/content_type.h"
#include "host/embedded_asset_table.h"

namespace zelvo::host {
namespace {

// The table is built on first use and then shared by the tests, which only read from it.
const EmbeddedAssetTable& fixture() {
  static const EmbeddedAssetTable table(embedded_asset_data());
  return table;
}

// Gives back a marker instead of an empty string, so a missing header can be told from one with an
// empty value. The name is compared exactly, letter case included.
std::string header(const AssetResponse& r, const std::string& name) {
  for (const auto& [k, v] : r.headers) {
    if (k == name) return v;
  }
  return "<absent>";
}

TEST(AssetKey, FollowsTheRequestToKeyRules) {
  struct Case {
    const char* uri;
    const char* key;
  } cases[] = {
      {"ostrane://localhost", "/index.html"},
      {"ostrane://localhost/", "/index.html"},
      {"ostrane://localhost/app.js?v=3", "/app.js"},
      {"ostrane://localhost/index.html#/notify-center", "/index.html"},
      {"ostrane://localhost/settings/", "/settings"},
      {"ostrane://localhost/my%20file.txt", "/my file.txt"},
      {"ostrane://localhost//double", "/double"},
      {"ostrane://localhost///triple", "//triple"},
      {"ostrane://localhost/bad%ffbyte",
       "/bad\xEF\xBF\xBD"
       "byte"},
      {"ostrane://localhost/trailing%2", "/trailing%2"},
      {"https://example.com/app.js", "/index.html"},
      {"attachment://localhost/x", "/index.html"},
  };
  // Query and fragment are cut off, one trailing slash is dropped and one of several leading
  // slashes is removed, which turns "//double" into "/double" but "///triple" into "//triple".
  // Percent codes are decoded; a byte that is not UTF-8 becomes U+FFFD, and the incomplete "%2"
  // stays as text. A URI with another scheme or host gets the key of the entry page.
  for (const Case& c : cases) EXPECT_EQ(asset_key_for_uri(c.uri), c.key) << c.uri;
}

TEST(AssetServing, AnswersTheEdgeCasesOfTheTable) {
  struct Case {
    const char* uri;
    const char* type;
    const char* same_body_as;  // key whose bytes the body must equal
  } cases[] = {
      {"ostrane://localhost/", "text/html", "/index.html"},
      {"ostrane://localhost/app.js?cache=1", "text/javascript", "/app.js"},
      {"ostrane://localhost/settings", "text/html", "/index.html"},
      {"ostrane://localhost/engine.wasm", "application/wasm", "/engine.wasm"},
      {"ostrane://localhost/logo.png", "image/png", "/logo.png"},
      {"ostrane://localhost/vite.svg", "image/svg+xml", "/vite.svg"},
      {"ostrane://localhost/style.css", "text/css", "/style.css"},
      {"ostrane://localhost/my%20file.txt", "text/plain", "/my file.txt"},
      {"https://elsewhere.example/app.js", "text/html", "/index.html"},
      {"ostrane://localhost/index", "text/html", "/index.html"},
  };
  // Paths such as "/settings" belong to the page's own routing, so they are answered with the
  // entry page and status 200 instead of an error.
  for (const Case& c : cases) {
    AssetResponse r = serve_asset(fixture(), c.uri);
    EXPECT_EQ(r.status, 200) << c.uri;
    EXPECT_EQ(r.content_type, c.type) << c.uri;
    EXPECT_EQ(r.body, *fixture().get(c.same_body_as)) << c.uri;
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "ostrane://localhost") << c.uri;
    EXPECT_EQ(header(r, "Content-Security-Policy"), "<absent>") << c.uri;
    // The origin header is the only one expected; with no content security policy in the settings,
    // none is sent.
    EXPECT_EQ(r.headers.size(), 1u) << c.uri;
  }
}

// HTML is passed on as text, so bytes that are not valid UTF-8 are replaced by U+FFFD, written EF
// BF BD. The body therefore differs from the stored value, unlike the assets above, which must
// come back byte for byte.
TEST(AssetServing, HtmlPassesAsUtf8WithInvalidBytesReplaced) {
  AssetResponse r = serve_asset(fixture(), "ostrane://localhost/broken.html");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("\xEF\xBF\xBD\xEF\xBF\xBD broken"), std::string::npos);
  EXPECT_NE(*fixture().get("/broken.html"), r.body);
}

TEST(AssetServing, WithoutAnEntryPageAnswers500) {
  // Three bytes that are no Brotli stream. The table holds no /index.html either, so the fallback
  // to the entry page fails too and the answer is 500, naming the key without its slash.
  static const unsigned char kJunk[] = {1, 2, 3};
  static const AssetRow kRows[] = {{"/other.js", kJunk, sizeof kJunk}};
  static const AssetData kData{kRows, 1, nullptr, 0};
  EmbeddedAssetTable table(kData);
  AssetResponse r = serve_asset(table, "ostrane://localhost/missing.js");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.content_type, "text/plain");
  EXPECT_EQ(r.body, "asset not found: missing.js");
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "ostrane://localhost");
  // A value that fails to decompress counts as a missing asset.
  EXPECT_FALSE(table.get("/other.js").has_value());
}

// Works out the hashes afresh from the unpacked scripts and compares them with those stored for
// the page. Multisets are used because the order does not matter, while a doubled or missing hash
// must still show.
TEST(AssetTable, EveryScriptHasExactlyOneMatchingHash) {
  std::multiset<std::string> expected;
  for (const auto& [key, stored] : fixture().list()) {
    std::optional<std::string> plain = fixture().get(key);
    // Checked before the filter on ".js", so each embedded asset has to unpack, not just the
    // scripts.
    ASSERT_TRUE(plain) << key;
    if (!key.ends_with(".js")) continue;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(plain->data()), plain->size(), digest);
    // 32 digest bytes become 44 Base64 characters, and EVP_EncodeBlock adds a NUL, so 45 of the 64
    // bytes are used.
    unsigned char b64[64];
    int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
    expected.insert("'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'");
  }
  auto hashes = fixture().page_hashes("/index.html");
  std::multiset<std::string> actual(hashes.begin(), hashes.end());
  EXPECT_EQ(actual, expected);
  // 8 characters for the opening quote and "sha256-", 44 for the digest and 1 for the closing
  // quote make 53.
  for (const auto& h : hashes) EXPECT_EQ(h.size(), 53u);
  EXPECT_EQ(hashes.size(), 2u);  // app.js and bridge_probe.js
}

TEST(AssetTable, KeysAreSlashAndTheFileName) {
  std::vector<std::string> keys;
  for (const auto& [key, stored] : fixture().list()) keys.emplace_back(key);
  EXPECT_NE(std::find(keys.begin(), keys.end(), "/index.html"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "/my file.txt"), keys.end());
  EXPECT_FALSE(fixture().get("/absent.js").has_value());
  // A key without its leading slash is not found; the table does not add one.
  EXPECT_FALSE(fixture().get("index.html").has_value());
}

TEST(ContentType, SignatureThenExtension) {
  struct Case {
    const char* path;
    std::string bytes;
    const char* type;
  } cases[] = {
      {"/x.js", "  <!DOCTYPE html><html>", "text/html"},
      {"/x.js", "const a = 1;", "text/javascript"},
      {"/x.svg", "<html >", "image/svg+xml"},
      {"/x.json", std::string("\xEF\xBB\xBF{}", 5), "application/json"},
      {"/zelvo_engine.d.ts", "export {}", "text/html"},
      {"/file.wzqk", "data", "text/html"},
      {"/a.mjs", "", "text/javascript"},
      {"/a.ico", "xx", "image/vnd.microsoft.icon"},
      {"/a.bin",
       std::string("\x00"
                   "asm\x01",
                   5),
       "application/wasm"},
      {"/noext", "plain", "text/html"},
  };
  // Content comes first: HTML after leading blanks beats the ".js" name, and the wasm signature
  // beats ".bin". An ".svg" path is the exception and stays SVG even when its bytes start with an
  // html tag. Without a known signature the extension decides, and a missing or unknown one gives
  // text/html.
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.path, c.bytes), c.type) << c.path;
}

TEST(BrotliDecode, RejectsTruncatedAndCorruptStreams) {
  auto stored = fixture().list();
  auto it = std::find_if(stored.begin(), stored.end(),
                         [](const auto& row) { return row.first == "/index.html"; });
  ASSERT_NE(it, stored.end());
  std::span<const unsigned char> z = it->second;
  EXPECT_TRUE(brotli_decode(z.data(), z.size()).has_value());
  // Half a stream may unpack to a valid beginning, but it must give nothing rather than a partial
  // page.
  EXPECT_FALSE(brotli_decode(z.data(), z.size() / 2).has_value());
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(brotli_decode(junk, sizeof junk).has_value());
}

}  // namespace
}  // namespace zelvo::host
