// A private instance of a peer for one test, in its own folder $ZELVO_PEERS_DIR/own/<name>, for a
// test that takes its server down and brings it back (or changes it otherwise) while parallel tests
// keep using the shared instance. Its certificates are the certs fixture's; list the peer itself in
// the test's FIXTURES too (which brings certs along): that fixture's cleanup stops the private
// instances that a killed test left running.
#pragma once

#include <map>
#include <string>

namespace zelvo::test {

class OwnPeer {
 public:
  // PEER is a script name under tests/peers without ".sh" (dovecot, smtp, radicale, keyring, xvfb);
  // NAME must be unique among the tests of the build. Nothing starts before start().
  OwnPeer(std::string peer, std::string name);
  ~OwnPeer();  // stops the instance and forgets its state
  OwnPeer(const OwnPeer&) = delete;
  OwnPeer& operator=(const OwnPeer&) = delete;

  // The first start begins with empty state; a start after stop() keeps the state and the port
  // (when that is still free). Both return false and fail the test when the script fails.
  bool start();
  bool stop();

  // A key of the running instance's info, like peer_value(); "" and a failure when missing.
  std::string value(const std::string& key) const;
  const std::string& dir() const { return dir_; }

 private:
  bool run(const char* action, bool fresh);

  std::string peer_;
  std::string dir_;
  bool started_once_ = false;
  std::map<std::string, std::string> info_;
};

}  // namespace zelvo::test
