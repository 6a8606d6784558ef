/*
 * Tests the clock functions through a FakeClock put in with SetClockForTesting, so date and time
 * are fixed and the number and order of readings can be checked. The fixture installs a clock for
 * each test. TearDown puts back the platform clock, which also clears the last name that
 * UniqueTimeName gave. LocalUnixTime is checked against fixed values and also day by day, through
 * a separate Gregorian count, up to the end of the 32-bit range. Two tests read the real platform
 * clock.
 */
#include "support/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace bundor {
namespace {

// A clock that stands still at one moment for a given number of time
// readings and then moves on by one second.
struct FakeClock {
  LocalDate date;
  LocalTime time;
  // The number of time readings that still give the set second. Each reading after that gives the
  // set time plus one second, and the stored time is not changed.
  int reads_before_tick = 0;
  int time_reads = 0;
  std::string read_order;  // "D" and "T" in the order of the readings

  LocalDate ReadDate() {
    read_order += 'D';
    return date;
  }
  LocalTime ReadTime() {
    read_order += 'T';
    LocalTime now = time;
    if (++time_reads > reads_before_tick) now.second += 1;
    return now;
  }
};

class ClockTest : public ::testing::Test {
 protected:
  // Empty functions put the platform clock back. The installed functions hold a raw pointer into
  // clock_, which the fixture frees later.
  void TearDown() override { SetClockForTesting({}, {}); }

  // Installs a fake clock at the given moment.
  FakeClock* Install(int year, int month, int day, int hour, int minute,
                     int second, int reads_before_tick = 1000000) {
    // Each call replaces clock_ and frees the previous FakeClock, so the functions installed below
    // point only at the new one.
    clock_ = std::make_unique<FakeClock>();
    clock_->date = LocalDate{year, month, day, 0};
    clock_->time = LocalTime{hour, minute, second, 0};
    clock_->reads_before_tick = reads_before_tick;
    FakeClock* clock = clock_.get();
    SetClockForTesting([clock] { return clock->ReadDate(); },
                       [clock] { return clock->ReadTime(); });
    return clock;
  }

  std::unique_ptr<FakeClock> clock_;
};

TEST_F(ClockTest, TestClockReplacesAndResetRestoresPlatform) {
  Install(1999, 12, 31, 23, 59, 58);
  clock_->date.day_of_week = 5;
  EXPECT_EQ(CurrentDate().year, 1999);
  EXPECT_EQ(CurrentTime().minute, 59);
  EXPECT_EQ(DayOfWeek(), 5);

  // After the reset the readings come from the platform and are compared with std::localtime. The
  // year check expects a machine clock set after 2019.
  SetClockForTesting({}, {});
  EXPECT_GE(CurrentDate().year, 2020);
  std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(DayOfWeek(), local->tm_wday);
  EXPECT_EQ(CurrentDate().month, local->tm_mon + 1);
}

TEST_F(ClockTest, LogTimestamp) {
  struct {
    int month, day, hour, minute, second;
    const char* expected;
  } cases[] = {
      {3, 3, 9, 5, 7, "03 Mar 09:05:07"},
      {1, 1, 0, 0, 0, "01 Jan 00:00:00"},
      {2, 28, 1, 2, 3, "28 Feb 01:02:03"},
      {4, 10, 10, 10, 10, "10 Apr 10:10:10"},
      {5, 5, 5, 5, 5, "05 May 05:05:05"},
      {6, 6, 6, 6, 6, "06 Jun 06:06:06"},
      {7, 7, 7, 7, 7, "07 Jul 07:07:07"},
      {8, 8, 8, 8, 8, "08 Aug 08:08:08"},
      {9, 9, 9, 9, 9, "09 Sep 09:09:09"},
      {10, 1, 1, 1, 1, "01 Oct 01:01:01"},
      {11, 30, 2, 2, 2, "30 Nov 02:02:02"},
      {12, 31, 23, 59, 59, "31 Dec 23:59:59"},
  };
  for (const auto& c : cases) {
    Install(2024, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(LogTimestamp(), c.expected);
  }
}

TEST_F(ClockTest, JulianDay) {
  // 2000-01-01 lies 10957 days after the epoch. The February steps check the century rule: 2000 is
  // a leap year, 1900 is not.
  EXPECT_EQ(JulianDay(1970, 1, 1), 2440588);
  EXPECT_EQ(JulianDay(2000, 1, 1), 2451545);
  EXPECT_EQ(JulianDay(2000, 3, 1) - JulianDay(2000, 2, 28), 2);
  EXPECT_EQ(JulianDay(1900, 3, 1) - JulianDay(1900, 2, 28), 1);
  EXPECT_EQ(JulianDay(2024, 1, 1) - JulianDay(2023, 12, 31), 1);
}

TEST_F(ClockTest, LocalUnixTimeExamples) {
  struct {
    LocalDate date;
    LocalTime time;
    uint32_t expected;
  } cases[] = {
      {{1970, 1, 1, 4}, {0, 0, 0, 0}, 0u},
      {{2000, 3, 1, 3}, {0, 0, 0, 0}, 951868800u},
      {{2000, 1, 1, 6}, {12, 34, 56, 0}, 946730096u},
      {{2038, 1, 19, 2}, {3, 14, 8, 0}, 2147483648u},
      {{2106, 2, 7, 0}, {6, 28, 15, 0}, 4294967295u},
  };
  // 2000-03-01 is 10957 + 31 + 29 = 11017 days after 1970-01-01, and 11017 × 86400 = 951868800.
  // The 2038 case is 2^31, past the signed range. The 2106 case is 2^32 − 1, the last value that
  // fits.
  for (const auto& c : cases) {
    EXPECT_EQ(LocalUnixTime(c.date, c.time), c.expected) << c.date.year;
  }
}

// Full leap rule: every fourth year, except centuries not divisible by 400. It is counted apart
// from JulianDay.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Every day from 1970 until the 32-bit value runs out, counted one by one
// through the Gregorian calendar.
TEST_F(ClockTest, LocalUnixTimeCountsEveryDay) {
  LocalDate date{1970, 1, 1, 4};
  const LocalTime time{1, 2, 3, 0};
  // The last day checked is day 49709, 2106-02-06, whose value 49709 × 86400 + 3723 still fits in
  // 32 bits. The increment then leaves the date on 2106-02-07.
  for (uint32_t day = 0; day < 49710; ++day) {
    ASSERT_EQ(LocalUnixTime(date, time), day * 86400u + 3723u)
        << date.year << "-" << date.month << "-" << date.day;
    if (++date.day > DaysInMonth(date.year, date.month)) {
      date.day = 1;
      if (++date.month > 12) {
        date.month = 1;
        ++date.year;
      }
    }
  }
  EXPECT_EQ(date.year, 2106);
}

// Fifty readings pass before the tick, so the clock shows 12:34:56 throughout. That moment is
// 946730096, which is 0x386df470. The later names are the last one plus one because the reading
// has not moved. read_order shows that each call reads the date, then the time, once.
TEST_F(ClockTest, UniqueTimeNameGivesTheNextSecondWithoutWaiting) {
  FakeClock* clock = Install(2000, 1, 1, 12, 34, 56, 50);
  EXPECT_EQ(UniqueTimeName(), "386df470");
  EXPECT_EQ(clock->time_reads, 1);
  // The clock still shows the same second: the next name is given at once.
  EXPECT_EQ(UniqueTimeName(), "386df471");
  EXPECT_EQ(UniqueTimeName(), "386df472");
  EXPECT_EQ(clock->time_reads, 3);
  EXPECT_EQ(clock->read_order, "DTDTDT");
}

TEST_F(ClockTest, UniqueTimeNameGoesOnWhenTheClockIsSetBack) {
  // The end of daylight saving time: the local clock goes back an hour.
  FakeClock* clock = Install(2026, 10, 25, 2, 59, 59);
  const unsigned long first =
      std::strtoul(UniqueTimeName().c_str(), nullptr, 16);
  clock->time.hour = 2;
  clock->time.minute = 0;
  clock->time.second = 0;
  for (unsigned long i = 1; i <= 3; ++i) {
    EXPECT_EQ(std::strtoul(UniqueTimeName().c_str(), nullptr, 16), first + i);
  }
  EXPECT_EQ(clock->time_reads, 4);
}

TEST_F(ClockTest, UniqueTimeNameChangesWithoutWaitingWhenTimeMoved) {
  FakeClock* clock = Install(2001, 2, 3, 4, 5, 6);
  std::string first = UniqueTimeName();
  // Here the reading itself is one above the last value, so the name follows from the clock. Two
  // readings show that nothing waited.
  clock->time.second = 7;
  std::string second = UniqueTimeName();
  EXPECT_EQ(clock->time_reads, 2);
  EXPECT_EQ(std::strtoul(second.c_str(), nullptr, 16),
            std::strtoul(first.c_str(), nullptr, 16) + 1);
}

// Two calls in the same second still differ, through the last-plus-one rule.
TEST_F(ClockTest, UniqueTimeNameOnThePlatformClock) {
  std::string first = UniqueTimeName();
  std::string second = UniqueTimeName();
  ASSERT_EQ(first.size(), 8u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_GT(std::strtoul(second.c_str(), nullptr, 16),
            std::strtoul(first.c_str(), nullptr, 16));
}

}  // namespace
}  // namespace bundor
