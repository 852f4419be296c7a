/*
 * Checks the conversion between calendar parts and OLE dates, the text form of such dates, and the
 * clocks. An OLE date counts days from 30 December 1899, with the time of day as the fraction. The
 * clock tests use TestClock, which moves without waiting, and show how it is put in place of the
 * real clock and taken out again.
 */
#include "qel/platform/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace qel::platform {
namespace {

// One moment in both forms; the same pair is checked in each direction.
struct OleDateCase {
  DateTimeParts parts;
  double value;
};

class OleDateTime : public ::testing::TestWithParam<OleDateCase> {};

TEST_P(OleDateTime, EncodesAndDecodes) {
  const OleDateCase& c = GetParam();
  EXPECT_DOUBLE_EQ(EncodeOleDateTime(c.parts), c.value);
  const DateTimeParts d = DecodeOleDateTime(c.value);
  EXPECT_EQ(d.year, c.parts.year);
  EXPECT_EQ(d.month, c.parts.month);
  EXPECT_EQ(d.day, c.parts.day);
  EXPECT_EQ(d.hour, c.parts.hour);
  EXPECT_EQ(d.minute, c.parts.minute);
  EXPECT_EQ(d.second, c.parts.second);
  EXPECT_EQ(d.millisecond, c.parts.millisecond);
}

INSTANTIATE_TEST_SUITE_P(
    KnownValues, OleDateTime,
    ::testing::Values(OleDateCase{{1899, 12, 30, 0, 0, 0, 0}, 0.0}, OleDateCase{{1900, 1, 1, 0, 0, 0, 0}, 2.0},
                      OleDateCase{{1900, 3, 1, 0, 0, 0, 0}, 61.0},  // 1900 was no leap year
                      OleDateCase{{2000, 1, 1, 0, 0, 0, 0}, 36526.0},
                      OleDateCase{{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
                      OleDateCase{{2024, 2, 29, 6, 0, 0, 0}, 45351.25},
                      OleDateCase{{1999, 12, 31, 23, 59, 59, 0}, 36525.0 + 86399.0 / 86400.0},
                      OleDateCase{{2025, 12, 31, 18, 30, 15, 250}, 46022.0 + 66615.25 / 86400.0}),
    [](const ::testing::TestParamInfo<OleDateCase>& info) {
      const DateTimeParts& p = info.param.parts;
      // Test names may hold only letters, digits and underscores, so the first case becomes
      // d18991230_000000_000.
      char name[64];
      std::snprintf(name, sizeof name, "d%04d%02d%02d_%02d%02d%02d_%03d", p.year, p.month, p.day, p.hour, p.minute,
                    p.second, p.millisecond);
      return std::string(name);
    });

// The 1e-10 of a day taken off is about 0.0086 ms. Cutting instead of rounding would give 31
// December 1999.
TEST(OleDateTime, DecodeRoundsToTheMillisecond) {
  // Just short of midnight by less than half a millisecond is midnight.
  const DateTimeParts p = DecodeOleDateTime(36526.0 - 1e-10);
  EXPECT_EQ(p.year, 2000);
  EXPECT_EQ(p.month, 1);
  EXPECT_EQ(p.day, 1);
  EXPECT_EQ(p.hour, 0);
  EXPECT_EQ(p.second, 0);
}

TEST(FormatDateTime, IsDayMonthYearAndTime) {
  EXPECT_EQ(FormatDateTime(0.0), "30.12.1899 00:00:00");
  // Noon plus 3661 seconds, which is one hour, one minute and one second.
  EXPECT_EQ(FormatDateTime(36526.5 + 3661.0 / 86400.0), "01.01.2000 13:01:01");
  // Milliseconds are cut, not rounded into the next second.
  EXPECT_EQ(FormatDateTime(36526.0 + 59.999 / 86400.0), "01.01.2000 00:00:59");
}

TEST(TestClock, SleepAndAdvanceMoveTimeAtOnce) {
  // Starts at midnight; 2000 ms slept and 58000 ms advanced add up to the one minute seen at the
  // end.
  TestClock clock(36526.0);
  EXPECT_DOUBLE_EQ(clock.Now(), 36526.0);
  clock.Sleep(2000);
  clock.Advance(58000);
  EXPECT_EQ(clock.MonotonicMs(), 60000u);
  EXPECT_EQ(clock.SleptMs(), 2000u);  // only Sleep counts as slept
  EXPECT_EQ(FormatDateTime(clock.Now()), "01.01.2000 00:01:00");
}

TEST(SystemClock, IsRealUntilATestInstallsOne) {
  EXPECT_NE(dynamic_cast<RealClock*>(&SystemClock()), nullptr);
  TestClock test;
  SetSystemClockForTesting(&test);
  EXPECT_EQ(&SystemClock(), &test);
  // Null brings the real clock back. It has to happen before the local test clock goes out of
  // scope, as SystemClock() returns that very object.
  SetSystemClockForTesting(nullptr);
  EXPECT_NE(dynamic_cast<RealClock*>(&SystemClock()), nullptr);
}

TEST(LocalNow, IsAPlausibleDate) {
  const double now = LocalNow();
  EXPECT_GT(now, EncodeOleDateTime({2020, 1, 1, 0, 0, 0, 0}));
  EXPECT_LT(now, EncodeOleDateTime({2100, 1, 1, 0, 0, 0, 0}));
  RealClock real;
  // The two readings are taken moments apart, so a gap of an hour or more would mean that they do
  // not use the same local time.
  EXPECT_LT(std::fabs(real.Now() - now), 1.0 / 24);
}

}  // namespace
}  // namespace qel::platform
