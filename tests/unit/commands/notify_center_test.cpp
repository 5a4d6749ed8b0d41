/*
 * Checks a panel's place near a monitor's bottom right corner. Pixels are divided by the scale:
 * 3840x2160 at 2.0 counts as 1920x1080, so left is 1920 - 396 = 1524 and top 1080 - 90 - 56 = 934.
 */
#include <gtest/gtest.h>

#include "commands/notify_center_commands.h"

namespace zelvo::commands {
namespace {

TEST(NotifyCenterPosition, BottomRightOfTheWholeMonitor) {
  struct Case {
    host::Monitor monitor;
    double height;
    double left;
    double top;
  } cases[] = {
      {{0, 0, 1920, 1080, 1.0}, 90, 1524, 934},
      {{0, 0, 3840, 2160, 2.0}, 90, 1524, 934},
      {{1920, 0, 1280, 1024, 1.0}, 60, 1920 + 1280 - 396, 1024 - 116},
      {{0, 0, 1920, 1080, 1.0}, 600, 1524, 424},
  };
  for (const Case& c : cases) {
    auto [left, top] = notify_center_position(c.monitor, c.height);
    EXPECT_DOUBLE_EQ(left, c.left);
    EXPECT_DOUBLE_EQ(top, c.top);
  }
}

}  // namespace
}  // namespace zelvo::commands
