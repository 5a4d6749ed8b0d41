// SHA-1, HMAC-SHA-1 and base32 under the one-time codes, and the secret's random source.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/exports/exports.h"
#include "engine/host/host_testing.h"
#include "engine/processors/sha1.h"
#include "engine/processors/totp.h"
#include "engine/utils/base_codecs.h"

namespace zelvo::engine {
namespace {

// Writes the high four bits of each byte first, so 0xa9 becomes "a9".
std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// Only a view of the caller's characters: the text must outlive the span. A temporary string
// passed in a call lasts until the end of that full expression.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The third message has 56 bytes. With the padding byte and the 8-byte length it needs 65, one
// more than a 64-byte block, so the padding runs into a second block.
TEST(EngineCrypto, Sha1Vectors) {
  EXPECT_EQ(hex(processors::sha1(bytes("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(processors::sha1(bytes(""))), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(
      hex(processors::sha1(bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
      "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(hex(processors::sha1(bytes(std::string(1000000, 'a')))),
            "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(EngineCrypto, HmacSha1Rfc2202) {
  const std::string key(20, '\x0b');
  EXPECT_EQ(hex(processors::hmac_sha1(bytes(key), bytes("Hi There"))),
            "b617318655057264e28bc0b6fb378c8ef146be00");
  EXPECT_EQ(hex(processors::hmac_sha1(bytes("Jefe"), bytes("what do ya want for nothing?"))),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  // An 80-byte key exceeds the 64-byte block of SHA-1, so HMAC hashes the key first.
  const std::string long_key(80, '\xaa');
  EXPECT_EQ(hex(processors::hmac_sha1(
                bytes(long_key), bytes("Test Using Larger Than Block-Size Key - Hash Key First"))),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

TEST(EngineCrypto, Base32RoundTrip) {
  // Ten bytes are 80 bits, exactly 16 characters of five bits, so no "=" padding arises.
  const std::uint8_t data[] = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30};
  const std::string encoded = utils::base32_encode(data, sizeof data);
  EXPECT_EQ(encoded, "GEZDGNBVGY3TQOJQ");
  // Decoding accepts lower case, hyphens, spaces and trailing "=". The digit 1 is not in the
  // base32 alphabet, so "GEZ1" is refused.
  auto decoded = utils::base32_decode("gezd-gnbv gy3t qojq==");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::vector<std::uint8_t>(std::begin(data), std::end(data)), *decoded);
  EXPECT_FALSE(utils::base32_decode("GEZ1"));
}

TEST(EngineCrypto, SecretsComeFromTheRandomSource) {
  // Fills the buffer with 0, 1, 2 and so on, which makes the secret predictable and shows that it
  // encodes ten bytes of this source.
  host::testing::set_random_source([](std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i);
    return true;
  });
  EXPECT_EQ(
      processors::generate_totp_secret(),
      utils::base32_encode(std::array<std::uint8_t, 10>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}.data(), 10));
  host::testing::reset();
}

TEST(EngineCrypto, AFailedRandomSourceRaisesInsteadOfAWeakSecret) {
  host::testing::set_random_source([](std::uint8_t*, std::size_t) { return false; });
  // Turns the engine's raise into a C++ exception that EXPECT_THROW can catch.
  host::testing::set_raise_handler(
      [](std::string_view message) { throw std::runtime_error(std::string(message)); });
  EXPECT_THROW(exports::generateTotpSecret(), std::runtime_error);
  host::testing::reset();
}

TEST(EngineCrypto, WindowIsBounded) {
  // The code of step 0 is not accepted a hundred steps later, whatever window is asked for.
  const auto code = processors::totp_code("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", 0);
  ASSERT_TRUE(code);
  // The time is 300000 ms, which is step 10 at 30000 ms a step, so a window of 10 just reaches
  // back to step 0. In the next call the distance is 100 steps, and although 1000 are asked for,
  // the code is refused.
  EXPECT_TRUE(processors::verify_totp("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", *code, 10, 10 * 30000));
  EXPECT_FALSE(
      processors::verify_totp("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", *code, 1000, 100 * 30000));
}

}  // namespace
}  // namespace zelvo::engine
