// The xvfb peer serves an X display of 1920x1080 to clients.
#include <gtest/gtest.h>

#include "support/command.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

TEST(XvfbPeer, AnswersXdpyinfo) {
  std::string display = use_display_peer();
  ASSERT_FALSE(display.empty());
  auto info = run_command({"xdpyinfo"});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("name of display:    " + display), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("dimensions:    1920x1080 pixels"), std::string::npos) << info.out;
}

}  // namespace
}  // namespace zelvo::test
