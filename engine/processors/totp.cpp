/*
 * Creates shared secrets, derives six-digit codes from them and checks codes that a user typed.
 * `totp_code` decodes the secret, runs HMAC-SHA-1 over the step number and cuts a decimal code out
 * of the digest. `verify_totp` cleans the typed text, turns the clock into a step number and
 * compares the text with the result of `totp_code` for the steps around it.
 */
#include "engine/processors/totp.h"

#include <cstdio>

#include "engine/host/host.h"
#include "engine/processors/sha1.h"
#include "engine/utils/base_codecs.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::processors {
namespace {

constexpr std::int64_t kStepMs = 30000;
// A window wider than this would accept most codes; larger values are clamped to it.
constexpr std::int64_t kMaxWindow = 10;

}  // namespace

std::optional<std::string> generate_totp_secret() {
  std::uint8_t bytes[10];
  // Ten bytes are 80 bits, which split into 16 groups of five with nothing left over.
  if (!host::random_bytes(bytes, sizeof bytes)) return std::nullopt;
  return utils::base32_encode(bytes, sizeof bytes);
}

std::optional<std::string> totp_code(std::string_view secret, std::int64_t step) {
  auto key = utils::base32_decode(secret);
  if (!key || key->empty()) return std::nullopt;
  std::uint8_t counter[8];
  // Writes the step with its highest byte first, the byte order the HMAC input needs.
  for (int i = 7; i >= 0; --i) {
    counter[i] = static_cast<std::uint8_t>(step & 0xFF);
    step >>= 8;
  }
  const auto mac = hmac_sha1(*key, counter);
  // The low four bits give 0 to 15, so `offset + 3` is at most 18 and stays inside the 20-byte
  // digest.
  const int offset = mac[19] & 0x0F;
  const std::uint32_t binary = ((mac[offset] & 0x7F) << 24) | (mac[offset + 1] << 16) |
                               (mac[offset + 2] << 8) | mac[offset + 3];
  char buf[8];
  // Keeps leading zeros: 42 becomes "000042".
  std::snprintf(buf, sizeof buf, "%06u", binary % 1000000);
  return std::string(buf);
}

bool verify_totp(std::string_view secret, std::string_view code, std::int64_t window,
                 std::int64_t now_ms) {
  std::string digits;
  for (char c : code) {
    // Accepts grouped input such as "123 456" or "123-456".
    if (c == ' ' || c == '-') continue;
    if (c < '0' || c > '9') return false;
    digits.push_back(c);
  }
  if (digits.size() != 6) return false;
  if (window < 0) window = 0;
  if (window > kMaxWindow) window = kMaxWindow;
  const std::int64_t step = now_ms / kStepMs;
  bool matched = false;
  // Runs on after a match, and `diff` gathers the differences of all six digits. A window of 1
  // tries three steps.
  for (std::int64_t d = -window; d <= window; ++d) {
    auto expected = totp_code(secret, step + d);
    if (!expected) return false;
    unsigned diff = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
      diff |= static_cast<unsigned>((*expected)[i] ^ digits[i]);
    matched = matched || diff == 0;
  }
  return matched;
}

}  // namespace zelvo::engine::processors
