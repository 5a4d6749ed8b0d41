/*
 * Tests which commands a page may call and which URLs it may have opened. build_permissions yields
 * a catalogue of what each plugin offers and a table of what is granted; the access check then
 * decides by command key, window label and whether the page is local. The exact sizes are fixed
 * here, so a grant added or lost by accident fails a test.
 */
#include <gtest/gtest.h>

#include "host/permissions.h"

namespace zelvo::host {
namespace {

// Built once and shared, as the tests only read it.
const Permissions& perms() {
  static const Permissions p = build_permissions();
  return p;
}

TEST(Permissions, CatalogueAndGrantedTableHaveTheirSizes) {
  EXPECT_EQ(perms().catalogue.size(), 12u);
  size_t permissions = 0;
  for (const auto& [key, m] : perms().catalogue) permissions += m.permissions.size();
  EXPECT_EQ(permissions, 331u);
  EXPECT_EQ(perms().granted.size(), 94u);
  // Each granted command has a single grant that names both windows, so the two have equal rights
  // and a third window has none.
  for (const auto& [key, grants] : perms().granted) {
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_EQ(grants[0].windows, (std::vector<std::string>{"main", "notify_center"}));
    EXPECT_TRUE(grants[0].webviews.empty());
  }
  EXPECT_TRUE(perms().denied.empty());
  const auto& entry = perms().catalogue.at("autostart").permissions.at("allow-is-enabled");
  EXPECT_EQ(entry.allowed_commands, std::vector<std::string>{"is_enabled"});
  EXPECT_EQ(perms().catalogue.at("opener").permissions.count("deny-default-urls"), 0u);
}

TEST(Permissions, AccessCheckAdmitsAndRefuses) {
  struct Case {
    const char* key;
    const char* label;
    bool local;
    bool allowed;
  } cases[] = {
      {"plugin:event|listen", "main", true, true},
      {"plugin:event|listen", "notify_center", true, true},
      {"plugin:window|hide", "main", true, true},
      {"plugin:opener|reveal_item_in_dir", "main", true, true},
      {"plugin:autostart|is_enabled", "notify_center", true, true},
      {"plugin:window|close", "main", true, false},
      {"plugin:window|show", "main", true, false},
      {"plugin:window|destroy", "main", true, false},
      {"plugin:window|set_focus", "main", true, false},
      {"plugin:opener|open_path", "main", true, false},
      {"plugin:event|listen", "third", true, false},
      {"plugin:event|listen", "main", false, false},
      {"plugin:Event|listen", "main", true, false},
  };
  // Access needs an explicit grant: hiding a window is granted, showing or closing it is not. An
  // unknown label or a page that is not local is refused even for a granted command, and keys are
  // case-sensitive, so "plugin:Event|listen" fails.
  for (const Case& c : cases) {
    Status s = check_plugin_access(perms(), c.key, c.label, c.local);
    EXPECT_EQ(s.ok(), c.allowed) << c.key << " " << c.label;
    if (!s.ok()) {
      EXPECT_EQ(s.error(), std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

TEST(Permissions, OpenerScope) {
  for (const char* ok : {"https://example.com", "https://example.com/a/b?c", "http://x",
                         "mailto:a@b.example", "tel:+123"}) {
    EXPECT_TRUE(check_opener_url(perms(), ok).ok()) << ok;
  }
  for (const char* bad : {"ftp://example.com/f", "file:///etc/passwd", "javascript:alert(1)",
                          "HTTPS://example.com"}) {
    Status s = check_opener_url(perms(), bad);
    ASSERT_FALSE(s.ok()) << bad;
    EXPECT_EQ(s.error(), std::string("Not allowed to open url ") + bad);
  }
}

}  // namespace
}  // namespace zelvo::host
