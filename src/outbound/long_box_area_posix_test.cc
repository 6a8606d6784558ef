// Long box directories as the POSIX build names them, with "/".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "outbound/long_box_area.h"
#include "outbound/outbound_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::MakeDomainAddress;
using testing::ScopedTempDir;
using testing::WriteFile;

// The expected names end in "/", the separator this build uses.
TEST(LongBoxNamingTest, Directories) {
  ScopedTempDir temp;
  // The constructor creates the root directory.
  LongBoxArea area(temp.Sub("LBOXES"));
  EXPECT_TRUE(Exists(temp.Sub("LBOXES")));
  const std::string root = temp.Sub("LBOXES/");
  const struct {
    DomainAddress address;
    Flavour flavour;
    // The cases show kNotSet falling back to the Normal box, a negative net written as "-1", and a
    // named domain used as given.
    const char* directory;
  } cases[] = {
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kNormal,
       "fidonet.2.5020.1.0.Normal/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kCrash,
       "fidonet.2.5020.1.0.Crash/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kImmediate,
       "fidonet.2.5020.1.0.Immediate/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kDirect,
       "fidonet.2.5020.1.0.Direct/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kHold,
       "fidonet.2.5020.1.0.Hold/"},
      {MakeDomainAddress(2, 5020, 1, 0), Flavour::kNotSet,
       "fidonet.2.5020.1.0.Normal/"},
      {MakeDomainAddress(2, -1, 1, 7), Flavour::kNormal,
       "fidonet.2.-1.1.7.Normal/"},
      {MakeDomainAddress(39, 2, 3, 0, "amiga", 39, "AmigaNet"), Flavour::kHold,
       "AmigaNet.39.2.3.0.Hold/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(root + c.directory, area.DirectoryFor(c.address, c.flavour))
        << c.directory;
  }
  // Each flavour has a box of its own, so a bundle never has to be listed under another flavour.
  for (Flavour flavour : kFlavourOrder) {
    EXPECT_TRUE(area.HasBox(flavour)) << static_cast<int>(flavour);
  }
}

}  // namespace
}  // namespace bundor
