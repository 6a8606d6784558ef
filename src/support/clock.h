// Date and time operations on the local clock of the platform. Tests may put
// a clock of their own in place of the platform's.
#ifndef BUNDOR_SUPPORT_CLOCK_H_
#define BUNDOR_SUPPORT_CLOCK_H_

#include <cstdint>
#include <functional>
#include <string>

#include "support/platform/platform.h"

namespace bundor {

// The local date and time, from the platform or from the test clock.
LocalDate CurrentDate();
LocalTime CurrentTime();

// Replaces the platform clock until reset with nullptr-like empty functions.
using DateSource = std::function<LocalDate()>;
using TimeSource = std::function<LocalTime()>;
void SetClockForTesting(DateSource date, TimeSource time);

// Today's day of the week, 0 = Sunday to 6 = Saturday.
int DayOfWeek();

// The local date and time as "DD Mon HH:MM:SS" (15 characters).
std::string LogTimestamp();

// The Julian day number of a Gregorian date: 1970-01-01 gives 2440588.
int32_t JulianDay(int year, int month, int day);

// Seconds since 1970-01-01 00:00:00 of the local clock, in 32 bits.
uint32_t LocalUnixTime(const LocalDate& date, const LocalTime& time);

// Eight lower-case hexadecimal digits of LocalUnixTime of now; always above
// the previous value in this run (the one after it when the clock has not
// moved on or went back). Never waits.
std::string UniqueTimeName();

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_CLOCK_H_
