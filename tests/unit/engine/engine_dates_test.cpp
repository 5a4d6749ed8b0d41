// Dates of the protocol, of mail headers and ISO texts, and the arithmetic of the civil calendar.
#include <gtest/gtest.h>

#include "engine/utils/dates.h"

namespace zelvo::engine::utils {
namespace {

// Each step is 97 days, 1 hour, 2 minutes and 3 seconds, so the time of day shifts along with the
// date. The range begins before 1970 to cover negative values.
TEST(EngineDates, EpochRoundTripOverFourCenturies) {
  for (std::int64_t ms = -12219292800000LL; ms < 32503680000000LL;
       ms += 86400000LL * 97 + 3723000) {
    const DateParts d = from_epoch_ms(ms);
    ASSERT_EQ(to_epoch_ms(d), ms - ms % 1000) << ms;
  }
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  // 10957 days to 2000-01-01, plus 31 for January and 29 for February: 2000 is a leap year.
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
}

TEST(EngineDates, CompactForms) {
  auto d = parse_compact("20260118T201547Z");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->utc);
  EXPECT_EQ(compact_text(*d), "20260118T201547Z");
  EXPECT_EQ(iso_text(*d), "2026-01-18T20:15:47Z");
  // Eight digits alone are a date without a time, and the ISO text then has no time either.
  EXPECT_EQ(iso_text(*parse_compact("20260118")), "2026-01-18");
  EXPECT_FALSE(parse_compact("20261318T000000"));  // month 13
  EXPECT_FALSE(parse_compact("2026011"));
  EXPECT_FALSE(parse_compact("abcdefgh"));
}

TEST(EngineDates, AnyDate) {
  struct Case {
    const char* text;
    std::int64_t ms;
  };
  // Offsets are taken off to reach UTC: 21:15:47+01:00 and 15:15:47 -0500 are both 20:15:47Z. A
  // text without a zone is read as UTC, a bare date as midnight, and the year 26 as 2026.
  const Case cases[] = {
      {"2026-01-18T20:15:47Z", 1768767347000},
      {"2026-01-18T21:15:47+01:00", 1768767347000},
      {"2026-01-18T20:15:47.250Z", 1768767347250},
      {"2026-01-18 20:15", 1768767300000},
      {"2026-01-18", 1768694400000},
      {"Sun, 18 Jan 2026 15:15:47 -0500", 1768767347000},
      {"18 Jan 2026 20:15:47 GMT", 1768767347000},
      {"Sun, 18 Jan 26 12:15:47 PST (Pacific)", 1768767347000},
      {"20260118T201547Z", 1768767347000},
      {"20260118T201547", 1768767347000},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_any_date(c.text), c.ms) << c.text;
  EXPECT_FALSE(parse_any_date("yesterday"));
  EXPECT_FALSE(parse_any_date("Sun, 40 Foo 2026 99:99"));
  EXPECT_FALSE(parse_any_date(""));
}

}  // namespace
}  // namespace zelvo::engine::utils
