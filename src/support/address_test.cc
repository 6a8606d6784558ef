/*
 * Tests the address functions against tables of cases. Every parse case starts from the same
 * default, 2:5020/100.0, so its expected value shows which parts the text overwrote and which it
 * left alone; a rejected text must leave the default whole. Show always prints all four parts, the
 * point too when it is 0, so a failure message shows any part that differs. Each compare case is
 * checked in both orders.
 */
#include "support/address.h"

#include <gtest/gtest.h>

#include <string>

namespace bundor {
namespace {

// The casts wrap each part to 16 bits, so 65535 is stored as -1, which the Format case expects to
// print as "-1".
FtnAddress Addr(int zone, int net, int node, int point) {
  FtnAddress a;
  a.Zone = static_cast<int16_t>(zone);
  a.Net = static_cast<int16_t>(net);
  a.Node = static_cast<int16_t>(node);
  a.Point = static_cast<int16_t>(point);
  return a;
}

std::string Show(const FtnAddress& a) {
  return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" +
         std::to_string(a.Node) + "." + std::to_string(a.Point);
}

TEST(AddressTest, ParseOverDefault) {
  struct {
    std::string text;
    bool ok;
    FtnAddress expected;
  } cases[] = {
      {"2:5020/1", true, Addr(2, 5020, 1, 0)},
      {"2:5020/1.5", true, Addr(2, 5020, 1, 5)},
      {"2:5020/1@fidonet", true, Addr(2, 5020, 1, 0)},
      {"1:2/3.4.5", true, Addr(1, 2, 3, 4)},
      {"2::5020//1", true, Addr(2, 5020, 1, 0)},
      {"5030/7", true, Addr(2, 5030, 7, 0)},
      {"5030/7.2", true, Addr(2, 5030, 7, 2)},
      {"5030/", true, Addr(2, 5030, 0, 0)},
      {"/7", true, Addr(2, 5020, 7, 0)},
      {"7", true, Addr(2, 5020, 7, 0)},
      {"7.3", true, Addr(2, 5020, 7, 3)},
      {".3", true, Addr(2, 5020, 100, 3)},
      {".3.4", true, Addr(2, 5020, 100, 0)},
      {"2:5020", true, Addr(2, 5020, 100, 0)},
      {"2:70000/1", true, Addr(2, 4464, 1, 0)},
      {"2:65535/1", true, Addr(2, -1, 1, 0)},
      {"2:5020/1-2", true, Addr(2, 5020, 0, 0)},
      {"-1:-2/-3.-4", true, Addr(-1, -2, -3, -4)},
      {"5020/1.2@x", true, Addr(2, 5020, 1, 2)},
      {"/5030/7", true, Addr(2, 5030, 7, 0)},
      {"", false, Addr(2, 5020, 100, 0)},
      {"@fidonet", false, Addr(2, 5020, 100, 0)},
      {"/", false, Addr(2, 5020, 100, 0)},
      {"/@fidonet", false, Addr(2, 5020, 100, 0)},
      {"2:5020/1 ", false, Addr(2, 5020, 100, 0)},
      {" 2:5020/1", false, Addr(2, 5020, 100, 0)},
      {"2:5020/x", false, Addr(2, 5020, 100, 0)},
      {"2:5020/+1", false, Addr(2, 5020, 100, 0)},
      {"2:5020/$1", false, Addr(2, 5020, 100, 0)},
      {"2:5020/1\t", false, Addr(2, 5020, 100, 0)},
  };
  // Worked cases: "2:70000/1" keeps 70000 − 65536 = 4464 as the net. "2:5020/1-2" is accepted
  // because '-' is an address character, but "1-2" is no number, so the node is 0. "/7" loses its
  // slash and becomes the node form. "@fidonet" and "/" are empty once the domain or slash is
  // gone, so they are rejected. A space, a tab, 'x', '+' or '$' is not an address character.
  for (const auto& c : cases) {
    FtnAddress address = Addr(2, 5020, 100, 0);
    EXPECT_EQ(ParseAddress(c.text, &address), c.ok) << "[" << c.text << "]";
    EXPECT_EQ(Show(address), Show(c.expected)) << "[" << c.text << "]";
  }
}

// Even the zone stays: "9:9" is accepted, yet 1:2/3.4 is left whole.
TEST(AddressTest, ColonWithoutSlashKeepsEveryPart) {
  FtnAddress address = Addr(1, 2, 3, 4);
  EXPECT_TRUE(ParseAddress("9:9", &address));
  EXPECT_EQ(Show(address), "1:2/3.4");
}

TEST(AddressTest, Format) {
  struct {
    FtnAddress address;
    const char* expected;
  } cases[] = {
      {Addr(2, 5020, 1, 0), "2:5020/1"},
      {Addr(2, 5020, 1, 7), "2:5020/1.7"},
      {Addr(2, -1, 1, 0), "2:-1/1"},
      {Addr(0, 0, 0, 0), "0:0/0"},
      {Addr(32767, -32768, 65535, -1), "32767:-32768/-1.-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatAddress(c.address), c.expected);
  }
}

TEST(AddressTest, CompareOrdersSignedFields) {
  struct {
    FtnAddress a;
    FtnAddress b;
    int expected;
  } cases[] = {
      {Addr(1, 5, 5, 0), Addr(2, 1, 1, 0), -1},
      {Addr(2, 5020, 1, 0), Addr(2, 5020, 1, 1), -1},
      {Addr(2, -1, 0, 0), Addr(2, 0, 0, 0), -1},
      {Addr(2, -32768, 0, 0), Addr(2, 32767, 0, 0), -1},
      {Addr(2, 5020, 2, 0), Addr(2, 5020, 1, 9), 1},
      {Addr(3, 0, 0, 0), Addr(2, 9999, 9999, 9999), 1},
      {Addr(2, 5020, 1, 3), Addr(2, 5020, 1, 3), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareAddresses(c.a, c.b), c.expected)
        << Show(c.a) << " vs " << Show(c.b);
    EXPECT_EQ(CompareAddresses(c.b, c.a), -c.expected)
        << Show(c.b) << " vs " << Show(c.a);
  }
  EXPECT_TRUE(Addr(1, 5, 5, 0) < Addr(2, 1, 1, 0));
  EXPECT_TRUE(Addr(2, 5, 5, 0) == Addr(2, 5, 5, 0));
}

TEST(AddressTest, NullAddress) {
  EXPECT_TRUE(IsNullAddress(FtnAddress{}));
  EXPECT_FALSE(IsNullAddress(Addr(0, 0, 0, 1)));
  EXPECT_FALSE(IsNullAddress(Addr(1, 0, 0, 0)));
  EXPECT_FALSE(IsNullAddress(Addr(0, -1, 0, 0)));
}

}  // namespace
}  // namespace bundor
