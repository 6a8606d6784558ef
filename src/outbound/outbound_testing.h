// Helpers for the tests of the outbound objects: addresses with domain
// data, and a test clock fixed on a Monday.
#ifndef BUNDOR_OUTBOUND_OUTBOUND_TESTING_H_
#define BUNDOR_OUTBOUND_OUTBOUND_TESTING_H_

#include <cstdint>
#include <string>

#include "config/domain.h"
#include "support/clock.h"

namespace bundor {
namespace testing {

inline DomainAddress MakeDomainAddress(
    int zone, int net, int node, int point,
    const std::string& outbound_name = "outbound", int32_t main_zone = 2,
    const std::string& domain_name = "fidonet") {
  DomainAddress address;
  address.Address.Zone = static_cast<int16_t>(zone);
  address.Address.Net = static_cast<int16_t>(net);
  address.Address.Node = static_cast<int16_t>(node);
  address.Address.Point = static_cast<int16_t>(point);
  address.DomainName = domain_name;
  address.OutboundName = outbound_name;
  address.MainZone = main_zone;
  return address;
}

// Puts a test clock in place for the lifetime of the object: the given date
// and a time of day that moves on by one second at every reading, so that
// UniqueTimeName never waits.
class ScopedTestClock {
 public:
  ScopedTestClock(int year, int month, int day, int day_of_week, int hour = 12,
                  int minute = 0, int second = 0) {
    LocalDate date;
    date.year = year;
    date.month = month;
    date.day = day;
    date.day_of_week = day_of_week;
    int start = hour * 3600 + minute * 60 + second;
    SetClockForTesting([date] { return date; },
                       [start, tick = 0]() mutable {
                         int now = (start + tick++) % 86400;
                         LocalTime time;
                         time.hour = now / 3600;
                         time.minute = now / 60 % 60;
                         time.second = now % 60;
                         return time;
                       });
  }
  ~ScopedTestClock() { SetClockForTesting(nullptr, nullptr); }
  ScopedTestClock(const ScopedTestClock&) = delete;
  ScopedTestClock& operator=(const ScopedTestClock&) = delete;
};

// Monday, 8 January 2024, 12:00:00.
constexpr int kMondayYear = 2024;
constexpr int kMondayMonth = 1;
constexpr int kMondayDay = 8;

class ScopedMonday : public ScopedTestClock {
 public:
  ScopedMonday() : ScopedTestClock(kMondayYear, kMondayMonth, kMondayDay, 1) {}
};

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_OUTBOUND_TESTING_H_
