#include "support/peers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace zelvo::test {

std::string peer_value(const std::string& peer, const std::string& key) {
  const char* dir = std::getenv("ZELVO_PEERS_DIR");
  if (dir == nullptr) {
    ADD_FAILURE() << "ZELVO_PEERS_DIR is not set: run the test through ctest";
    return "";
  }
  std::ifstream in(std::string(dir) + "/" + peer + "/info");
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos && line.compare(0, eq, key) == 0 && eq == key.size()) {
      return line.substr(eq + 1);
    }
  }
  ADD_FAILURE() << "peer " << peer << " has no " << key << " (is its fixture running?)";
  return "";
}

}  // namespace zelvo::test
