// UUIDs: the form new ones take and the texts accepted as one.
#include "base/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zelvo::base {
namespace {

TEST(Uuid, NewOnesAreVersion4InLowerCaseAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string id = new_uuid_v4();
    ASSERT_EQ(id.size(), 36u) << id;
    EXPECT_TRUE(is_uuid_text(id)) << id;
    // The version digit opens the third group: 8 digits, a hyphen, 4 digits and a hyphen put it at
    // index 14.
    EXPECT_EQ(id[14], '4') << id;
    // The variant digit is five places on, at index 19. Its top two bits are 10, which leaves 8,
    // 9, a or b.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    for (char c : id) EXPECT_FALSE(c >= 'A' && c <= 'F') << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(Uuid, TextForm) {
  struct Case {
    std::string text;
    bool uuid;
  };
  // Upper case is accepted although new ids are lower case. The refused rows lack hyphens, are one
  // digit short or long, or have a wrong character in one place.
  const Case cases[] = {
      {"123e4567-e89b-42d3-a456-426614174000", true},
      {"123E4567-E89B-42D3-A456-426614174000", true},
      {"123e4567e89b42d3a456426614174000", false},
      {"123e4567-e89b-42d3-a456-42661417400", false},
      {"123e4567-e89b-42d3-a456-4266141740000", false},
      {"123e4567-e89b-42d3-a456_426614174000", false},
      {"g23e4567-e89b-42d3-a456-426614174000", false},
      {"../../../../etc/passwd-aaaaaaaaaaaa", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_uuid_text(c.text), c.uuid) << c.text;
}

}  // namespace
}  // namespace zelvo::base
