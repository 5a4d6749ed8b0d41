/*
 * Maps random bytes from OpenSSL onto a 64-character alphabet to make tokens, and hashes a
 * verifier into its challenge. The two functions share no state.
 */
#include "oauth/random.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <vector>

namespace zelvo::oauth {

namespace {

constexpr std::string_view kUrlSafeAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

}  // namespace

Result<std::string> oauth_random_token(std::string_view prefix, size_t total_length) {
  std::string token(prefix);
  // A prefix that already fills the length comes back whole. Returning here also keeps the
  // subtraction below from wrapping.
  if (token.size() >= total_length) return token;
  std::vector<unsigned char> draws(total_length - token.size());
  if (RAND_bytes(draws.data(), static_cast<int>(draws.size())) != 1) {
    // Empties OpenSSL's per-thread error queue, so that this failure does not show up in a later,
    // unrelated OpenSSL call.
    ERR_clear_error();
    return err("random source failed");
  }
  // 256 is a multiple of 64, so the low six bits favour no character: each is hit by exactly four
  // byte values.
  for (unsigned char draw : draws) token.push_back(kUrlSafeAlphabet[draw & 0x3f]);
  return token;
}

std::string pkce_challenge(std::string_view verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  // 32 bytes encode to 44 characters with one "=" of padding; EVP_EncodeBlock adds a NUL.
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
  int length = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest.size()));
  std::string challenge;
  for (int i = 0; i < length; ++i) {
    char c = static_cast<char>(encoded[static_cast<size_t>(i)]);
    // Dropping the single "=" leaves 43 characters.
    if (c == '=') break;
    challenge.push_back(c == '+' ? '-' : c == '/' ? '_' : c);
  }
  return challenge;
}

}  // namespace zelvo::oauth
