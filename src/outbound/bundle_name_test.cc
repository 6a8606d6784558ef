/*
 * Checks the three bundle name bodies against fixed expected names. The cases include wrap-around
 * of the 16-bit differences and a fixed test clock for the time format.
 */
#include "outbound/bundle_name.h"

#include <gtest/gtest.h>

#include "outbound/outbound_testing.h"

namespace bundor {
namespace {

using testing::MakeDomainAddress;

TEST(CrcNameBodyTest, FixedForAPairOfAddresses) {
  // The CRC of "2:5020/1@fidonet~2:5020/2@fidonet".
  EXPECT_EQ("B09D72D7", CrcNameBody(MakeDomainAddress(2, 5020, 1, 0),
                                    MakeDomainAddress(2, 5020, 2, 0)));
  EXPECT_EQ(CrcNameBody(MakeDomainAddress(2, 5020, 1, 0),
                        MakeDomainAddress(2, 5020, 2, 0)),
            NameBody(NameFormat::kCrc, MakeDomainAddress(2, 5020, 1, 0),
                     MakeDomainAddress(2, 5020, 2, 0)));
  // The domain is part of the text; the outbound name is not.
  EXPECT_NE("B09D72D7", CrcNameBody(MakeDomainAddress(2, 5020, 1, 0),
                                    MakeDomainAddress(2, 5020, 2, 0, "outbound",
                                                      2, "othernet")));
  // The differing outbound names x and y stay out of the CRC text, so the body is unchanged.
  EXPECT_EQ("B09D72D7", CrcNameBody(MakeDomainAddress(2, 5020, 1, 0, "x"),
                                    MakeDomainAddress(2, 5020, 2, 0, "y")));
}

// 5020 minus 5030 gives FFF6 and 1 minus 7 gives FFFA. From point 3 to node 2, the node part is
// FFFF and the point part is 0003.
TEST(SquishNameBodyTest, Differences) {
  const struct {
    FtnAddress own;
    FtnAddress destination;
    const char* body;
  } cases[] = {
      {{2, 5020, 1, 0}, {2, 5020, 2, 0}, "0000FFFF"},
      {{2, 5020, 1, 0}, {2, 5030, 7, 0}, "FFF6FFFA"},
      {{2, 5020, 1, 0}, {2, 5020, 1, 5}, "0000FFFB"},
      {{2, 5020, 1, 3}, {2, 5020, 2, 0}, "FFFF0003"},
      {{2, 5030, 7, 0}, {2, 5020, 1, 0}, "000A0006"},
      {{2, -32768, 1, 0}, {2, 32767, 1, 0}, "00010000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.body, SquishNameBody(c.own, c.destination)) << c.body;
  }
}

// ScopedTestClock fixes the time that UniqueTimeName reads. This body is lower case, unlike the
// CRC and Squish bodies.
TEST(NameBodyTest, TimeFormat) {
  // 00:00:00 on Wednesday, 1 March 2000: 951868800 seconds.
  testing::ScopedTestClock clock(2000, 3, 1, 3, 0, 0, 0);
  EXPECT_EQ("38bc5d80",
            NameBody(NameFormat::kTime, MakeDomainAddress(2, 5020, 1, 0),
                     MakeDomainAddress(2, 5020, 2, 0)));
}

// The Squish format passes only the FTN addresses to SquishNameBody.
TEST(NameBodyTest, SquishFormat) {
  EXPECT_EQ("0000FFFF",
            NameBody(NameFormat::kSquish, MakeDomainAddress(2, 5020, 1, 0),
                     MakeDomainAddress(2, 5020, 2, 0)));
}

}  // namespace
}  // namespace bundor
