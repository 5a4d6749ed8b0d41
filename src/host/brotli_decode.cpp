/*
 * Decompresses a whole Brotli stream held in memory, passing input and output through the
 * streaming decoder in pieces of limited size and collecting the result in a string.
 */
#include "host/brotli_decode.h"

#include <brotli/decode.h>

#include <memory>

namespace zelvo::host {

namespace {
constexpr size_t kChunk = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};
}  // namespace

std::optional<std::string> brotli_decode(const unsigned char* data, size_t size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;

  std::string out;
  // Only a starting guess, the compressed size; the string grows as needed.
  out.reserve(size);
  uint8_t buffer[kChunk];
  const uint8_t* next_in = data;
  size_t avail_in = size;
  for (;;) {
    // The input is fed in working chunks of at most kChunk bytes.
    size_t chunk_in = avail_in < kChunk ? avail_in : kChunk;
    const uint8_t* chunk_start = next_in;
    size_t chunk_left = chunk_in;
    uint8_t* next_out = buffer;
    size_t avail_out = kChunk;
    BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &chunk_left, &next_in,
                                                          &avail_out, &next_out, nullptr);
    // The decoder moves next_in past what it consumed. If it takes 4000 of 4096 bytes, the other
    // 96 are offered again in the next round.
    avail_in -= static_cast<size_t>(next_in - chunk_start);
    out.append(reinterpret_cast<const char*>(buffer), kChunk - avail_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      // The buffer was full; the next round drains more, even when no input is left.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (avail_in == 0) return std::nullopt;  // truncated stream
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace zelvo::host
