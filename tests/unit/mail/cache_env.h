// A data directory of the test's own (XDG_DATA_HOME), so that the mail cache files of a test
// live in a fresh temporary folder that is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace zelvo::test {

class CacheDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zelvo-mail-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(cache_dir(), std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
  }

  std::string cache_dir() const { return root_ + "/zelvo/imap-cache"; }

  static constexpr const char* kAccount = "0b7c5d2e-4f1a-4c3b-9e8d-7a6b5c4d3e2f";

  std::string root_;
};

}  // namespace zelvo::test
