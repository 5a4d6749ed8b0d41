// A test suite against the local HTTP(S) test server: one server for the whole suite and, for
// each test, an environment with no proxy variables and the server's test CA trusted.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "integration/proxy/test_http_server.h"
#include "support/scoped_env.h"

namespace zelvo::test {

class LocalHttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestHttpServer();
    const auto error = server_->start();
    ASSERT_FALSE(error) << *error;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                              "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      set_env(proxy, std::nullopt);
    }
    set_env("SSL_CERT_FILE", server_->ca_file());
  }

  // Sets (or, with no value, unsets) an environment variable until the test ends.
  void set_env(const char* name, const std::optional<std::string>& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  }

  static inline TestHttpServer* server_ = nullptr;

 private:
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace zelvo::test
