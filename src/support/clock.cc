#include "support/clock.h"

#include <utility>

#include "support/numbers.h"
#include "support/text.h"

namespace bundor {

namespace {

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr",
                                         "May", "Jun", "Jul", "Aug",
                                         "Sep", "Oct", "Nov", "Dec"};
constexpr int32_t kUnixEpochJulianDay = 2440588;

DateSource& TestDateSource() {
  static DateSource source;
  return source;
}

TimeSource& TestTimeSource() {
  static TimeSource source;
  return source;
}

// The last value UniqueTimeName gave; a new test clock starts afresh.
struct TimeNameState {
  uint32_t value = 0;
  bool given = false;
};

TimeNameState& LastTimeName() {
  static TimeNameState state;
  return state;
}

std::string TwoDigits(int value) { return PadLeft(IntToText(value), '0', 2); }

const char* MonthName(int month) {
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : "???";
}

}  // namespace

LocalDate CurrentDate() {
  const DateSource& source = TestDateSource();
  return source ? source() : ReadLocalDate();
}

LocalTime CurrentTime() {
  const TimeSource& source = TestTimeSource();
  return source ? source() : ReadLocalTime();
}

void SetClockForTesting(DateSource date, TimeSource time) {
  TestDateSource() = std::move(date);
  TestTimeSource() = std::move(time);
  LastTimeName() = TimeNameState();
}

int DayOfWeek() { return CurrentDate().day_of_week; }

std::string LogTimestamp() {
  LocalDate date = CurrentDate();
  LocalTime time = CurrentTime();
  return TwoDigits(date.day) + " " + MonthName(date.month) + " " +
         TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" +
         TwoDigits(time.second);
}

int32_t JulianDay(int year, int month, int day) {
  int64_t y = year;
  int64_t m = month;
  if (m == 1 || m == 2) {
    m += 12;
    y -= 1;
  }
  int64_t result = day + (153 * m - 457) / 5 + ((y % 100) * 1461) / 4 +
                   ((y / 100) * 146097) / 4 + 1721119;
  return static_cast<int32_t>(result);
}

uint32_t LocalUnixTime(const LocalDate& date, const LocalTime& time) {
  // Unsigned 32-bit arithmetic wraps like the original 32-bit value would,
  // without undefined behaviour after 2038.
  int64_t day_number = JulianDay(date.year, date.month, date.day);
  uint32_t days = static_cast<uint32_t>(day_number - kUnixEpochJulianDay);
  return days * 86400u + static_cast<uint32_t>(time.hour) * 3600u +
         static_cast<uint32_t>(time.minute) * 60u +
         static_cast<uint32_t>(time.second);
}

std::string UniqueTimeName() {
  // Never waits for the clock: when it has not moved on, or has been set
  // back (the end of daylight saving time), the name after the last one is
  // given. Names stay unique in this run; other runs' names are kept apart
  // by the callers, which take a name only where no file has it.
  uint32_t& last_value = LastTimeName().value;
  bool& given = LastTimeName().given;
  const LocalDate date = CurrentDate();
  uint32_t value = LocalUnixTime(date, CurrentTime());
  if (given && static_cast<int32_t>(value - last_value) <= 0) {
    value = last_value + 1;
  }
  given = true;
  last_value = value;
  return HexLongLower(value);
}

}  // namespace bundor
