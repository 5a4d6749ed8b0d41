/*
 * Computes SHA-1 digests and the keyed HMAC built on them. `sha1` passes the whole 64-byte blocks
 * of the input straight to `block`, then one or two padded blocks from a local buffer. `block`
 * folds its 64 bytes into the five-word state, so blocks must be passed in message order.
 * `hmac_sha1` runs `sha1` over the inner text and again over the outer one, after a first run to
 * shorten a long key. No state outlives a call.
 */
#include "engine/processors/sha1.h"

#include <vector>

namespace zelvo::engine::processors {
namespace {

// `n` must lie between 1 and 31, since 0 would shift right by the full 32 bits, which is
// undefined. The calls here use 1, 5 and 30.
std::uint32_t rotl(std::uint32_t v, int n) {
  return (v << n) | (v >> (32 - n));
}

void block(std::uint32_t h[5], const std::uint8_t* p) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = (static_cast<std::uint32_t>(p[4 * i]) << 24) |
           (static_cast<std::uint32_t>(p[4 * i + 1]) << 16) |
           (static_cast<std::uint32_t>(p[4 * i + 2]) << 8) | p[4 * i + 3];
  }
  // Reaches back up to 16 words, so the first 16 must be loaded before this loop starts.
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; ++i) {
    std::uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
  // Adding to the old state instead of replacing it is what chains one block to the next.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

}  // namespace

std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> data) {
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::size_t i = 0;
  for (; i + 64 <= data.size(); i += 64) block(h, data.data() + i);
  std::uint8_t tail[128] = {};
  const std::size_t rest = data.size() - i;
  for (std::size_t k = 0; k < rest; ++k) tail[k] = data[i + k];
  // `rest` is 0 to 63, so the marker byte fits right after the data; the bytes behind it are
  // already zero.
  tail[rest] = 0x80;
  // The 9 is the marker plus eight length bytes: 55 left-over bytes still fit one block, 56 need
  // two.
  const std::size_t total = rest + 9 <= 64 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  // Stores the length in bits with the highest byte first, ending on the last byte of the final
  // block.
  for (int k = 0; k < 8; ++k) tail[total - 1 - k] = static_cast<std::uint8_t>(bits >> (8 * k));
  block(h, tail);
  if (total == 128) block(h, tail + 64);
  std::array<std::uint8_t, 20> out{};
  for (int k = 0; k < 5; ++k) {
    out[4 * k] = static_cast<std::uint8_t>(h[k] >> 24);
    out[4 * k + 1] = static_cast<std::uint8_t>(h[k] >> 16);
    out[4 * k + 2] = static_cast<std::uint8_t>(h[k] >> 8);
    out[4 * k + 3] = static_cast<std::uint8_t>(h[k]);
  }
  return out;
}

std::array<std::uint8_t, 20> hmac_sha1(std::span<const std::uint8_t> key,
                                       std::span<const std::uint8_t> message) {
  std::uint8_t k[64] = {};
  // A key over 64 bytes is replaced by its 20-byte digest; a shorter one keeps its bytes. Both are
  // followed by zeros up to 64.
  if (key.size() > 64) {
    const auto digest = sha1(key);
    for (std::size_t i = 0; i < digest.size(); ++i) k[i] = digest[i];
  } else {
    for (std::size_t i = 0; i < key.size(); ++i) k[i] = key[i];
  }
  std::vector<std::uint8_t> inner(64 + message.size());
  for (int i = 0; i < 64; ++i) inner[static_cast<std::size_t>(i)] = k[i] ^ 0x36;
  for (std::size_t i = 0; i < message.size(); ++i) inner[64 + i] = message[i];
  const auto inner_digest = sha1(inner);
  // 64 bytes of padded key plus the 20-byte inner digest.
  std::uint8_t outer[84];
  for (int i = 0; i < 64; ++i) outer[i] = k[i] ^ 0x5C;
  for (std::size_t i = 0; i < inner_digest.size(); ++i) outer[64 + i] = inner_digest[i];
  return sha1(outer);
}

}  // namespace zelvo::engine::processors
