// Outbound helpers and bundle names with the POSIX build's "/" separator
// and its lower-case point directories.
#include <gtest/gtest.h>

#include <string>

#include "outbound/bso_area.h"
#include "outbound/outbound_area.h"
#include "outbound/outbound_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::MakeDomainAddress;

class FindBundleNamePosixTest : public testing::BsoBundleNameTest {};

// The extension is read from the final path component only. A dot in a directory name, as in
// /a.mo0/b, does not make a day bundle, while /dir.x/a.mo0 is one.
TEST(OutboundHelpersTest, IsDayBundleName) {
  const char* const day_bundles[] = {
      "x.MO",  "x.mox", "x.mon", "/a/b09d72d7.su0", "a.Tu9",
      "a.WEz", "a.th1", "a.FR0", "a.sa0",           "/dir.x/a.mo0"};
  for (const char* name : day_bundles) {
    EXPECT_TRUE(IsDayBundleName(name)) << name;
  }
  const char* const others[] = {"x.M",      "x.pkt", "x",    "x.",
                                "/a.mo0/b", "x.OM0", "x.tic"};
  for (const char* name : others) {
    EXPECT_FALSE(IsDayBundleName(name)) << name;
  }
}

// For node destinations the body is two hex halves, net then node, each the 16-bit difference own
// minus destination: 5020−5030 = −10 gives FFF6 and 1−7 = −6 gives FFFA. A point destination goes
// into a lower-case .pnt directory named from net 0x139C (5020) and node 1.
TEST_F(FindBundleNamePosixTest, SquishBodies) {
  request_.NameFormat = NameFormat::kSquish;
  const struct {
    DomainAddress own;
    DomainAddress destination;
    std::string name;
  } cases[] = {
      {MakeDomainAddress(2, 5020, 1, 0), MakeDomainAddress(2, 5020, 2, 0),
       Out("0000FFFF.MO0")},
      {MakeDomainAddress(2, 5020, 1, 0), MakeDomainAddress(2, 5030, 7, 0),
       Out("FFF6FFFA.MO0")},
      {MakeDomainAddress(2, 5020, 1, 0), MakeDomainAddress(2, 5020, 1, 5),
       Out("139c0001.pnt/0000FFFB.MO0")},
      {MakeDomainAddress(2, 5020, 1, 3), MakeDomainAddress(2, 5020, 2, 0),
       Out("FFFF0003.MO0")},
  };
  for (const auto& c : cases) {
    request_.Own = c.own;
    request_.Destination = c.destination;
    ASSERT_TRUE(Find()) << c.name;
    EXPECT_EQ(c.name, name_);
  }
}

}  // namespace
}  // namespace bundor
