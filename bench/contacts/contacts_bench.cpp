// Contact synchronisation cost against a Radicale server: the full listing of an address book
// (one sync-collection with the address data, cache rebuild) against the incremental call that
// finds no change
// (one sync-collection REPORT, then the cached rows). Both are measured in the same run. The sync
// token step of the full listing is also measured apart: the depth-0 PROPFIND of DAV:sync-token
// against a sync-collection REPORT without a token, which lists every member's href. Prints the
// timings and contacts_incremental_speedup (full / incremental) and contacts_token_propfind_speedup
// (listing / PROPFIND), and the full listing against the bare addressbook-query REPORT it sends
// (contacts_full_listing_to_bare_report), and against the bare sync-collection it sends now
// (contacts_full_listing_to_bare_sync_listing: what reading, parsing and caching add to the
// request).
//
//   contacts_bench [COUNT] [ROUNDS]     default 2000 contacts, 5 rounds (the median is printed)
//
// Uses the Radicale peer named by $ZELVO_PEERS_DIR/radicale/info when it runs, otherwise starts one
// of its own with tests/peers/radicale.sh in a temporary directory.
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "dav/caldav_adapter.h"
#include "dav/carddav_sync.h"
#include "dav/request.h"
#include "platform/http/http_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::map<std::string, std::string> read_info(const fs::path& path) {
  std::map<std::string, std::string> info;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) info[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return info;
}

int run(const std::vector<std::string>& argv) {
  std::string command;
  for (const auto& arg : argv) command += "'" + arg + "' ";
  return std::system((command + ">/dev/null").c_str());
}

// The peer's info, from the running fixture or from an instance started here.
struct Peer {
  std::map<std::string, std::string> info;
  fs::path own_dir;

  ~Peer() {
    if (!own_dir.empty()) {
      run({script().string(), "stop", own_dir.string(), "--fresh"});
      fs::remove_all(own_dir);
    }
  }
  static fs::path script() {
    const char* source = std::getenv("ZELVO_SOURCE_DIR");
    return fs::path(source != nullptr ? source : ZELVO_SOURCE_DIR) / "tests/peers/radicale.sh";
  }
  bool start() {
    if (const char* peers = std::getenv("ZELVO_PEERS_DIR")) {
      info = read_info(fs::path(peers) / "radicale/info");
      if (!info.empty()) return true;
    }
    char pattern[] = "/tmp/zelvo-contacts-bench-XXXXXX";
    own_dir = mkdtemp(pattern);
    if (run({script().string(), "start", (own_dir / "radicale").string(), "--fresh"}) != 0) {
      return false;
    }
    info = read_info(own_dir / "radicale/info");
    return !info.empty();
  }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  Peer peer;
  if (!peer.start()) {
    std::fprintf(stderr, "contacts_bench: no Radicale server\n");
    return 1;
  }
  char pattern[] = "/tmp/zelvo-contacts-bench-data-XXXXXX";
  const fs::path data = mkdtemp(pattern);
  setenv("XDG_DATA_HOME", data.c_str(), 1);

  const std::string user = peer.info["USER"];
  const std::string book_name = zelvo::base::new_uuid_v4();
  const std::string home = peer.info["DAV_URL"] + user + "/";
  const std::string book = home + book_name + "/";

  // The address book, then its cards written straight into the server's storage.
  zelvo::platform::http::Client client;
  zelvo::platform::http::Request mkcol;
  mkcol.method = "MKCOL";
  mkcol.url = book;
  mkcol.headers = {{"Content-Type", "application/xml; charset=utf-8"},
                   {"Authorization", zelvo::dav::basic_authorization(user, peer.info["PASS"])}};
  mkcol.body =
      "<?xml version=\"1.0\"?><D:mkcol xmlns:D=\"DAV:\" "
      "xmlns:CR=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype><D:collection/>"
      "<CR:addressbook/></D:resourcetype></D:prop></D:set></D:mkcol>";
  auto made = client.send(mkcol);
  if (!made || made->status != 201) {
    std::fprintf(stderr, "contacts_bench: MKCOL failed\n");
    return 1;
  }
  const fs::path folder = fs::path(peer.info["COLLECTIONS"]) / "collection-root" / user / book_name;
  for (int i = 0; i < count; ++i) {
    std::ofstream card(folder / fmt::format("c{:05}.vcf", i), std::ios::binary);
    card << fmt::format(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c{0:05}\r\nFN:Contact {0}\r\nN:{0};Contact;;;\r\n"
        "EMAIL;TYPE=WORK:contact{0}@example.com\r\nTEL;TYPE=CELL:+1 555 {0:04}\r\n"
        "ORG:Example Org;Dept {1}\r\nNOTE:Benchmark contact number {0}\\, with a note.\r\n"
        "END:VCARD\r\n",
        i, i % 17);
  }

  zelvo::records::AccountConfig config;
  config.id = zelvo::base::new_uuid_v4();
  config.username = user;
  config.password = peer.info["PASS"];
  config.carddav_url = home;
  std::vector<double> full_ms;
  std::vector<double> incremental_ms;
  std::vector<double> token_ms;
  std::vector<double> token_by_listing_ms;
  std::vector<double> bare_ms;
  std::vector<double> bare_sync_ms;
  size_t listed = 0;
  for (int round = 0; round < rounds; ++round) {
    fs::remove_all(data / "zelvo");  // each round starts without a cache
    auto adapter = zelvo::dav::make_caldav_adapter(config, home);
    auto start = Clock::now();
    auto full = adapter->get_contacts(book);
    full_ms.push_back(millis_since(start));
    start = Clock::now();
    auto incremental = adapter->get_contacts(book);
    incremental_ms.push_back(millis_since(start));
    if (!full || !incremental || full->size() != incremental->size()) {
      std::fprintf(stderr, "contacts_bench: listing failed: %s\n",
                   !full ? full.error().c_str()
                         : (!incremental ? incremental.error().c_str() : "sizes differ"));
      return 1;
    }
    listed = incremental->size();

    const auto& dav = std::static_pointer_cast<zelvo::dav::CalDavAdapter>(adapter)->connection();
    // The bare request of the full listing: the same addressbook-query, its body read whole.
    start = Clock::now();
    auto bare = zelvo::dav::dav_report(dav, book, zelvo::dav::kFullListingQuery, "1");
    bare_ms.push_back(millis_since(start));
    if (!bare) {
      std::fprintf(stderr, "contacts_bench: bare REPORT failed: %s\n", bare.error().c_str());
      return 1;
    }
    start = Clock::now();
    auto bare_sync = zelvo::dav::dav_report(dav, book, zelvo::dav::kSyncListingQuery, "1");
    bare_sync_ms.push_back(millis_since(start));
    if (!bare_sync) {
      std::fprintf(stderr, "contacts_bench: bare sync-collection failed: %s\n",
                   bare_sync.error().c_str());
      return 1;
    }
    start = Clock::now();
    auto token = zelvo::dav::dav_propfind(dav, book, zelvo::dav::kSyncTokenQuery, "0");
    token_ms.push_back(millis_since(start));
    start = Clock::now();
    auto by_listing = zelvo::dav::dav_report(dav, book, zelvo::dav::sync_collection_query(""), "1");
    token_by_listing_ms.push_back(millis_since(start));
    if (!token || !by_listing) {
      std::fprintf(stderr, "contacts_bench: token request failed\n");
      return 1;
    }
  }
  fs::remove_all(data);
  const double full = median(full_ms);
  const double incremental = median(incremental_ms);
  std::printf("contacts: %zu\n", listed);
  std::printf("full_listing_ms: %.1f\n", full);
  std::printf("incremental_no_change_ms: %.1f\n", incremental);
  std::printf("contacts_incremental_speedup: %.3f\n", full / incremental);
  const double bare = median(bare_ms);
  std::printf("bare_report_ms: %.1f\n", bare);
  std::printf("contacts_full_listing_to_bare_report: %.3f\n", full / bare);
  const double bare_sync = median(bare_sync_ms);
  std::printf("bare_sync_listing_ms: %.1f\n", bare_sync);
  std::printf("contacts_full_listing_to_bare_sync_listing: %.3f\n", full / bare_sync);
  const double token = median(token_ms);
  const double token_by_listing = median(token_by_listing_ms);
  std::printf("contacts_token_ms: %.1f\n", token);
  std::printf("contacts_token_by_sync_collection_ms: %.1f\n", token_by_listing);
  std::printf("contacts_token_propfind_speedup: %.3f\n", token_by_listing / token);
  return 0;
}
