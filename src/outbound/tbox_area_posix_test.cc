// T-Mail box directories as the POSIX build names them, with "/".
#include <gtest/gtest.h>

#include <string>

#include "outbound/outbound_testing.h"
#include "outbound/tbox_area.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::MakeDomainAddress;
using testing::ScopedTempDir;
using testing::WriteFile;

// The constructor creates the root and drops its trailing "/". Crash, Immediate and Direct land in
// the Normal box. Zone 1024 is 32 × 32, so only its low two digits stay: "00", and 1025 gives
// "01". A net and node of -1 give all-"V" digits.
TEST(TBoxNamingTest, Directories) {
  ScopedTempDir temp;
  TBoxArea area(temp.Sub("TBOXES/"));
  EXPECT_EQ(temp.Sub("TBOXES"), area.Root());
  EXPECT_TRUE(Exists(temp.Sub("TBOXES")));
  const std::string root = temp.Sub("TBOXES/");
  const struct {
    DomainAddress address;
    Flavour flavour;
    const char* directory;
  } cases[] = {
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kNormal, "024SS001.00/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kHold, "024SS001.00H/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kCrash, "024SS001.00/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kImmediate, "024SS001.00/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kDirect, "024SS001.00/"},
      {MakeDomainAddress(2, 5020, 1, 31), Flavour::kNormal, "024SS001.0V/"},
      {MakeDomainAddress(1024, 5020, 1, 0), Flavour::kNormal, "004SS001.00/"},
      {MakeDomainAddress(1025, 5020, 1, 0), Flavour::kNormal, "014SS001.00/"},
      {MakeDomainAddress(2, -1, -1, 0), Flavour::kNormal, "02VVVVVV.00/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(root + c.directory, area.DirectoryFor(c.address, c.flavour))
        << c.directory;
  }
}

}  // namespace
}  // namespace bundor
