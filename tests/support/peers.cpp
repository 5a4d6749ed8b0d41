/*
 * Looks up what running peers have published in their info files and hands it to tests, as a plain
 * value or through an environment variable. peer_value() reads the file anew each time, so a
 * restarted peer's new values are seen. A missing folder variable or key fails the current test
 * but returns an empty string, so the test goes on.
 */
#include "support/peers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace zelvo::test {

namespace {

// Sets NAME to the peer's KEY and returns the value; leaves the environment alone when missing.
std::string set_from_peer(const char* name, const std::string& peer, const std::string& key) {
  std::string value = peer_value(peer, key);
  if (!value.empty()) setenv(name, value.c_str(), 1);
  return value;
}

}  // namespace

std::map<std::string, std::string> read_info(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    // Only the first '=' splits: A=b=c gives key A with value b=c. Lines without '=' or with an
    // empty key are dropped, and emplace keeps the first of two equal keys.
    if (eq != std::string::npos && eq > 0) values.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return values;
}

std::string peers_dir() {
  const char* dir = std::getenv("ZELVO_PEERS_DIR");
  if (dir == nullptr) {
    ADD_FAILURE() << "ZELVO_PEERS_DIR is not set: run the test through ctest";
    return "";
  }
  return dir;
}

std::string peer_value(const std::string& peer, const std::string& key) {
  std::string dir = peers_dir();
  if (dir.empty()) return "";
  auto values = read_info(dir + "/" + peer + "/info");
  auto it = values.find(key);
  if (it == values.end()) {
    ADD_FAILURE() << "peer " << peer << " has no " << key << " (is its fixture running?)";
    return "";
  }
  return it->second;
}

std::string use_test_ca(const std::string& peer) {
  return set_from_peer("SSL_CERT_FILE", peer, "CA_FILE");
}

std::string use_keyring_peer() {
  return set_from_peer("DBUS_SESSION_BUS_ADDRESS", "keyring", "DBUS_SESSION_BUS_ADDRESS");
}

std::string use_display_peer() {
  return set_from_peer("DISPLAY", "xvfb", "DISPLAY");
}

}  // namespace zelvo::test
