/*
 * Pins down the identity and settings that the program is built with, the pixels of its default
 * window icon and the rules of its version parser. The context is built from the embedded asset
 * table, and its assets must still be reachable through it afterwards. The three tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include "host/app_context.h"

namespace zelvo::host {
namespace {

TEST(AppContext, CarriesIdentityVersionAndSettings) {
  auto built = build_app_context(EmbeddedAssetTable(embedded_asset_data()));
  ASSERT_TRUE(built.ok());
  const Context& c = *built;
  EXPECT_EQ(c.package.name, "zelvo-all");
  EXPECT_EQ(c.package.version.major, 3u);
  EXPECT_EQ(c.package.version.minor, 0u);
  EXPECT_EQ(c.package.version.patch, 0u);
  EXPECT_EQ(c.package.version.pre_release, "");
  EXPECT_EQ(c.package.version.build, "");
  EXPECT_EQ(c.package.authors, "");
  EXPECT_EQ(c.package.description.size(), 58u);
  EXPECT_EQ(c.package.build_name, "zelvo-all");
  EXPECT_EQ(c.settings.identifier.size(), 30u);
  EXPECT_TRUE(c.settings.identifier.ends_with(".zelvo-all"));
  EXPECT_EQ(c.settings.version, "3.0.0");
  EXPECT_FALSE(c.settings.content_security_policy.has_value());
  EXPECT_TRUE(c.settings.security_headers.empty());
  EXPECT_EQ(c.settings.pattern, "brownfield");
  EXPECT_TRUE(c.settings.windows.empty());
  ASSERT_EQ(c.settings.icons.size(), 5u);
  EXPECT_EQ(c.settings.icons.front(), "icons/32x32.png");
  ASSERT_TRUE(c.assets);
  EXPECT_TRUE(c.assets->contains("/index.html"));
}

TEST(AppContext, DefaultWindowIconPixels) {
  WindowIcon icon = default_window_icon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  // Four bytes per pixel, red, green, blue and alpha: 32 * 32 * 4 = 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  auto px = [&](int col, int row) {
    // Pixels lie row by row from the top left, so px(1, 5) starts at byte (5 * 32 + 1) * 4 = 644.
    const uint8_t* p = &icon.rgba[static_cast<size_t>((row * 32 + col) * 4)];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // The samples sit on both sides of a colour border: columns 1 and 30 and rows 5 and 27 still
  // show the inner colour, while columns 0 and 31 and row 28 show the outer one.
  EXPECT_EQ(px(0, 0), (std::array<int, 4>{40, 100, 180, 255}));
  EXPECT_EQ(px(1, 5), (std::array<int, 4>{15, 148, 210, 255}));
  EXPECT_EQ(px(30, 27), (std::array<int, 4>{15, 148, 210, 255}));
  EXPECT_EQ(px(31, 5), (std::array<int, 4>{40, 100, 180, 255}));
  EXPECT_EQ(px(1, 28), (std::array<int, 4>{40, 100, 180, 255}));
}

TEST(SemanticVersion, ParsesAndRefuses) {
  auto v = parse_semantic_version("1.22.333-rc.1+build.5");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 22u);
  EXPECT_EQ(v->patch, 333u);
  EXPECT_EQ(v->pre_release, "rc.1");
  EXPECT_EQ(v->build, "build.5");
  // All three numbers are required and may not start with a spare zero. A "-" or "+" must be
  // followed by text, and the parts between dots may not be empty, as in "a..b".
  for (const char* bad : {"", "3", "3.0", "03.0.0", "3.0.0-", "3.0.0+", "a.b.c", "3.0.0-a..b"}) {
    EXPECT_FALSE(parse_semantic_version(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace zelvo::host
