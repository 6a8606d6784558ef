// Helpers for the tests of the outbound objects: addresses with domain
// data, a test clock fixed on a Monday, and the bundle-name search fixture
// that the common and the per-build tests share.
#ifndef BUNDOR_OUTBOUND_OUTBOUND_TESTING_H_
#define BUNDOR_OUTBOUND_OUTBOUND_TESTING_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "outbound/bso_area.h"
#include "outbound/outbound_address.h"
#include "outbound/outbound_area.h"
#include "support/clock.h"
#include "testing/test_util.h"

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

// The bundle-name search of a BSO outbound in a fresh directory, from
// 2:5020/1 to 2:5020/2, on a Monday.
class BsoBundleNameTest : public ::testing::Test {
 protected:
  BsoBundleNameTest() : area_(temp_.Sub("fido")) {
    request_.Own = MakeDomainAddress(2, 5020, 1, 0);
    request_.Destination = MakeDomainAddress(2, 5020, 2, 0);
    request_.Flavour = Flavour::kNormal;
    request_.IsNewBundle = false;
  }

  std::string Out(const std::string& name) const {
    return temp_.Sub("fido/outbound/" + name);
  }
  // A bundle of the size, written on the day of January 2024 (today is
  // Monday the 8th).
  void WriteBundle(const std::string& name, size_t size, int day = kMondayDay) {
    ::bundor::testing::WriteFile(Out(name), std::string(size, 'x'));
    ::bundor::testing::SetFileTime(Out(name), 2024, 1, day);
  }
  bool Find() { return area_.FindBundleName(&request_, &name_); }

  ScopedMonday clock_;
  ScopedTempDir temp_;
  BsoArea area_;
  BundleRequest request_;
  std::string name_;
};

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_OUTBOUND_TESTING_H_
