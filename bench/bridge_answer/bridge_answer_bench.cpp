// A large answer across the page's bridge: `read_cache_file` of a cache file of <mb> megabytes of
// JSON text, from the call in the page until its value is there, against the part of it that is a
// bare fetch of the same bytes from the page scheme and their reading (as text, or parsed when the
// answer is an envelope; timed inside the same call).
// Runs in the program built with the host's fixture page.
//
//   bridge_answer_bench <mb> <runs>
//
// Prints bridge_answer_mb, bridge_mb_per_s (the median call), bridge_fetch_mb_per_s (the median
// bare fetch and parse) and bridge_answer_ratio (call over bare fetch).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "e2e/host/app_driver.h"

using nlohmann::json;
using zelvo::test::AppUnderTest;

namespace {

// Writes a JSON document of about MB megabytes at PATH, as the mail cache holds: rows of text.
void write_cache(const std::string& path, int mb) {
  std::ofstream out(path, std::ios::binary);
  out << "{\"rows\":[";
  const std::string row =
      R"({"uid":1,"subject":"Quarterly plan \u00fcber alles","from":"bob@example.test","size":4211},)";
  const size_t rows = static_cast<size_t>(mb) * 1024 * 1024 / row.size();
  for (size_t i = 0; i < rows; ++i) out << row;
  out << "{}]}";
}

}  // namespace

int main(int argc, char** argv) {
  const int mb = argc > 1 ? std::atoi(argv[1]) : 78;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  AppUnderTest app;
  const json path = app.invoke("main", "get_cache_file_path", {{"username", "bench"}});
  if (!path.value("ok", false)) {
    std::fprintf(stderr, "no cache path: %s\n", path.dump().c_str());
    return 1;
  }
  write_cache(path["value"].get<std::string>(), mb);
  const json times = app.eval("main", R"JS(
    const internals = window.__OSTRANE_INTERNALS__;
    const plainFetch = window.fetch;
    const bare = [];
    window.fetch = async (url, init) => {
      const start = performance.now();
      const response = await plainFetch(url, init);
      // a text answer is read as text, any other as JSON: either read ends the bare fetch
      for (const kind of ['json', 'text']) {
        const read = response[kind].bind(response);
        response[kind] = async () => {
          const value = await read();
          bare.push(performance.now() - start);
          return value;
        };
      }
      return response;
    };
    const calls = [];
    let bytes = 0;
    for (let i = 0; i < )JS" + std::to_string(runs) +
                                          R"JS(; i += 1) {
      const start = performance.now();
      const text = await internals.invoke('read_cache_file', {filePath: )JS" +
                                          path["value"].dump() + R"JS(});
      calls.push(performance.now() - start);
      bytes = text.length;
    }
    window.fetch = plainFetch;
    const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
    return {call: median(calls), bare: median(bare), fetches: bare.length, bytes};
  )JS");
  if (times.value("fetches", 0) != runs) {
    std::fprintf(stderr, "the answer did not come by fetch: %s\n", times.dump().c_str());
    return 1;
  }
  const double size_mb = times["bytes"].get<double>() / (1024.0 * 1024.0);
  const double call_ms = times["call"].get<double>();
  const double bare_ms = times["bare"].get<double>();
  std::printf("bridge_answer_mb: %.1f\n", size_mb);
  std::printf("bridge_mb_per_s: %.1f\n", size_mb / (call_ms / 1000.0));
  std::printf("bridge_fetch_mb_per_s: %.1f\n", size_mb / (bare_ms / 1000.0));
  std::printf("bridge_answer_ratio: %.2f\n", call_ms / bare_ms);
  return 0;
}
