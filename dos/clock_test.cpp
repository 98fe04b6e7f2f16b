/*
 * Checks the calendar rule, the packed forms at and beyond the ends of the DOS range, date changes
 * across summer time, and which source today prefers. Expected times are built with mktime in the
 * zone in force, so the packed checks do not depend on the host's zone. The fixture and the last
 * test change environment variables, which the whole process shares, and put back or clear them at
 * the end.
 */
#include "dos/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dos/injection.h"

namespace dos {
namespace {

// A local time, as the host clock would give it.
FileTime localTime(int year, int month, int day, int hour, int minute, int second,
                   long nanoseconds = 0) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // Left at 0, this would declare standard time, and summer times would come out an hour off.
  fields.tm_isdst = -1;
  return FileTime{static_cast<int64_t>(std::mktime(&fields)), nanoseconds};
}

TEST(Clock, CalendarDates) {
  EXPECT_TRUE(isCalendarDate(2000, 2, 29));
  EXPECT_TRUE(isCalendarDate(2024, 2, 29));
  EXPECT_FALSE(isCalendarDate(1900, 2, 29));
  EXPECT_FALSE(isCalendarDate(2023, 2, 29));
  EXPECT_FALSE(isCalendarDate(2023, 4, 31));
  EXPECT_FALSE(isCalendarDate(2023, 13, 1));
  EXPECT_FALSE(isCalendarDate(2023, 0, 1));
  EXPECT_FALSE(isCalendarDate(2023, 1, 0));
}

TEST(Clock, PackedFormsInsideTheDosRange) {
  FileTime time = localTime(1993, 3, 5, 14, 37, 59);
  EXPECT_EQ(packedDosDate(time), (13 << 9) | (3 << 5) | 5);
  // Seconds are stored halved and rounded down: 59 becomes 29.
  EXPECT_EQ(packedDosTime(time), (14 << 11) | (37 << 5) | 29);

  FileTime first = localTime(1980, 1, 1, 0, 0, 0);
  EXPECT_EQ(packedDosDate(first), (0 << 9) | (1 << 5) | 1);
  FileTime last = localTime(2107, 12, 31, 23, 59, 58);
  EXPECT_EQ(packedDosDate(last), (127 << 9) | (12 << 5) | 31);
}

TEST(Clock, HostTimesOutsideTheRangeAreTheZeroDate) {
  // The two huge values lie about 146 billion years away, too far for tm_year, so localtime_r
  // fails; the others convert and are refused by their year.
  for (FileTime time : {localTime(1979, 12, 31, 23, 59, 59), localTime(2108, 1, 1, 0, 0, 0),
                        FileTime{0, 0}, FileTime{INT64_MIN / 2, 0}, FileTime{INT64_MAX / 2, 0}}) {
    EXPECT_EQ(packedDosDate(time), 0) << time.seconds;
    EXPECT_EQ(packedDosTime(time), 0) << time.seconds;
  }
}

// A zone with summer time, given as a rule so no zone database is needed.
class SummerTimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied because setenv may invalidate the pointer from getenv. With TZ unset,
    // saved_ stays empty and TearDown unsets it again.
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(SummerTimeZone, WithDateKeepsTheTimeOfDayAndSubSeconds) {
  FileTime time = localTime(1995, 6, 15, 13, 45, 7, 123456789);
  auto moved = withDate(time, Date{2004, 12, 25});
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(*moved, localTime(2004, 12, 25, 13, 45, 7, 123456789));

  // Summer time on the old date, winter time on the new one.
  auto winter = withDate(time, Date{1995, 1, 15});
  ASSERT_TRUE(winter.has_value());
  // 13:45:07 is 11:45:07 UTC in June but 12:45:07 UTC in January, so going back by whole days
  // would land on 12:45:07 local time.
  EXPECT_EQ(*winter, localTime(1995, 1, 15, 13, 45, 7, 123456789));

  EXPECT_EQ(withDate(time, Date{2023, 2, 29}), std::nullopt);
  EXPECT_EQ(withDate(time, Date{1979, 12, 31}), std::nullopt);
  EXPECT_EQ(withDate(time, Date{2108, 1, 1}), std::nullopt);
}

TEST(Clock, TodayIsFixedBySetTodayThenByTheEnvironment) {
  ::setenv("KELPRA_TODAY", "2001-09-30", 1);
  EXPECT_EQ(today(), (Date{2001, 9, 30}));
  setToday(Date{1999, 12, 31});
  EXPECT_EQ(today(), (Date{1999, 12, 31}));
  setToday(std::nullopt);
  EXPECT_EQ(today(), (Date{2001, 9, 30}));

  // A malformed value falls back to the local clock.
  ::setenv("KELPRA_TODAY", "2001-02-30", 1);
  // The text has the right shape, but February 2001 ends on the 28th. Today's real date is unknown
  // here, so only its validity is checked.
  Date clock = today();
  EXPECT_TRUE(isCalendarDate(clock.year, clock.month, clock.day));
  EXPECT_NE(clock, (Date{2001, 2, 30}));
  ::unsetenv("KELPRA_TODAY");
}

}  // namespace
}  // namespace dos
