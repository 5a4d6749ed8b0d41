/*
 * Runs a peer's shell script to start and stop one instance in a folder of its own. Both actions
 * go through run(), and a successful start loads the folder's info file into info_, from which
 * value() answers, so start() has to come before value().
 */
#include "support/own_peer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/command.h"
#include "support/peers.h"

namespace zelvo::test {

OwnPeer::OwnPeer(std::string peer, std::string name) : peer_(std::move(peer)) {
  dir_ = peers_dir() + "/own/" + name;
}

OwnPeer::~OwnPeer() {
  if (started_once_) run("stop", true);
}

bool OwnPeer::start() {
  bool fresh = !started_once_;
  // Set before the script runs, so the destructor also stops an instance whose start failed
  // partway.
  started_once_ = true;
  if (!run("start", fresh)) return false;
  info_ = read_info(dir_ + "/info");
  return true;
}

bool OwnPeer::stop() {
  // Cleared even when the script then fails, so value() cannot answer with details of an earlier
  // run.
  info_.clear();
  return run("stop", false);
}

std::string OwnPeer::value(const std::string& key) const {
  auto it = info_.find(key);
  if (it == info_.end()) {
    ADD_FAILURE() << "own " << peer_ << " peer in " << dir_ << " has no " << key
                  << " (is it started?)";
    return "";
  }
  return it->second;
}

bool OwnPeer::run(const char* action, bool fresh) {
  const char* source = std::getenv("ZELVO_SOURCE_DIR");
  if (source == nullptr) {
    ADD_FAILURE() << "ZELVO_SOURCE_DIR is not set: run the test through ctest";
    return false;
  }
  std::vector<std::string> argv = {std::string(source) + "/tests/peers/" + peer_ + ".sh", action,
                                   dir_};
  if (fresh) argv.push_back("--fresh");
  CommandResult result = run_command(argv, "", {"ZELVO_CERTS_DIR=" + peers_dir() + "/certs"});
  if (result.exit_code != 0) {
    ADD_FAILURE() << peer_ << ".sh " << action << " " << dir_ << " failed (" << result.exit_code
                  << "):\n"
                  << result.err;
    return false;
  }
  return true;
}

}  // namespace zelvo::test
