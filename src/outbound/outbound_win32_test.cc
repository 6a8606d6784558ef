// The outbound layouts as the Windows build writes them: "\" separators and
// BSO names in their traditional upper case, on a file system that ignores
// the case of names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outbound/bso_area.h"
#include "outbound/long_box_area.h"
#include "outbound/outbound_area.h"
#include "outbound/outbound_testing.h"
#include "outbound/tbox_area.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakeDomainAddress;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// The node names turn to upper case while the configured outbound name keeps its case. Zone 2 is
// the main zone and gets the plain outbound; zones 1 and 15 get .001 and .00F. "OUT.BND" keeps
// only "OUT" before the zone suffix. Zone 4097 is 0x1001 and needs four hex digits.
TEST(BsoLetterCaseTest, WindowsBuildUsesUpperCase) {
  EXPECT_EQ(BsoLetterCase::kUpper, DefaultBsoLetterCase());
  ScopedTempDir temp;
  BsoArea area(temp.Sub("fido"));
  EXPECT_EQ(BsoLetterCase::kUpper, area.LetterCase());
  const struct {
    DomainAddress address;
    const char* base;       // below the root
    const char* directory;  // below the root
  } cases[] = {
      {MakeDomainAddress(2, 5020, 1, 0), "outbound\\139C0001.", "outbound\\"},
      {MakeDomainAddress(1, 5020, 1, 0), "outbound.001\\139C0001.",
       "outbound.001\\"},
      {MakeDomainAddress(15, 5020, 1, 10),
       "outbound.00F\\139C0001.PNT\\0000000A.", "outbound.00F\\139C0001.PNT\\"},
      {MakeDomainAddress(3, 5020, 1, 0, "OUT.BND"), "OUT.003\\139C0001.",
       "OUT.003\\"},
      {MakeDomainAddress(4097, 5020, 1, 0), "outbound.1001\\139C0001.",
       "outbound.1001\\"},
  };
  // Every expected name is under the root with "\", and the Crash directory equals the directory
  // part of the base name.
  const std::string root = temp.Sub("fido") + "\\";
  for (const auto& c : cases) {
    EXPECT_EQ(root + c.base, area.BaseName(c.address)) << c.base;
    EXPECT_EQ(root + c.directory, area.DirectoryFor(c.address, Flavour::kCrash))
        << c.base;
  }
  // The Hold flow file takes the .HLO extension in upper case.
  EXPECT_EQ(
      root + "outbound\\139C0001.HLO",
      area.FlowFileName(MakeDomainAddress(2, 5020, 1, 0), Flavour::kHold));
}

TEST(BsoFlowWin32Test, FlowFilesAreWrittenInUpperCase) {
  ScopedTempDir temp;
  BsoArea area(temp.Sub("fido"));
  const DomainAddress node = MakeDomainAddress(2, 5020, 1, 0);
  // Direct goes to .DLO and Normal to .FLO. kSendMarkKill is written as "^" and kSendMarkTruncate
  // as "#", each line ending in "\r\n".
  ASSERT_EQ(0, area.AppendToFlow(node, "C:\\OUT\\A.MO0", Flavour::kDirect,
                                 kSendMarkKill));
  ASSERT_EQ(0, area.AppendToFlow(node, "C:\\OUT\\B.MO0", Flavour::kNormal,
                                 kSendMarkTruncate));
  EXPECT_EQ((std::vector<std::string>{"139C0001.DLO", "139C0001.FLO"}),
            ListDir(temp.Sub("fido\\outbound")));
  EXPECT_EQ("^C:\\OUT\\A.MO0\r\n",
            ReadFile(temp.Sub("fido\\outbound\\139C0001.DLO")));
  EXPECT_EQ("#C:\\OUT\\B.MO0\r\n",
            ReadFile(temp.Sub("fido\\outbound\\139C0001.FLO")));
}

TEST(BsoBusyWin32Test, FlagInAnyCaseIsTheSameFile) {
  ScopedTempDir temp;
  BsoArea area(temp.Sub("fido"));
  const DomainAddress node = MakeDomainAddress(2, 5020, 1, 0);
  // A lower-case .bsy flag written by another program stands for the same node on a file system
  // that ignores case.
  WriteFile(temp.Sub("fido\\outbound\\139c0001.bsy"), "binkd 12345");
  EXPECT_TRUE(area.IsBusy(node));
  // The existing flag is reported as busy and kept. No upper-case 139C0001.BSY is made beside it,
  // as the listing below shows.
  EXPECT_EQ(FlagResult::kBusy, area.SetBusyFlag(node, true));
  EXPECT_EQ("binkd 12345", ReadFile(temp.Sub("fido\\outbound\\139c0001.bsy")));
  EXPECT_EQ(std::vector<std::string>{"139c0001.bsy"},
            ListDir(temp.Sub("fido\\outbound")));
}

TEST(BoxNamingWin32Test, DirectoriesEndInABackslash) {
  ScopedTempDir temp;
  // The trailing "\" is dropped from Root. The box names come out the same as in the POSIX build,
  // except for the separator.
  TBoxArea tbox(temp.Sub("TBOXES\\"));
  EXPECT_EQ(temp.Sub("TBOXES"), tbox.Root());
  EXPECT_EQ(
      temp.Sub("TBOXES\\024SS001.00H\\"),
      tbox.DirectoryFor(MakeDomainAddress(2, 5020, 1, 0), Flavour::kHold));
  EXPECT_EQ(
      temp.Sub("TBOXES\\024SS001.0V\\"),
      tbox.DirectoryFor(MakeDomainAddress(2, 5020, 1, 31), Flavour::kNormal));
  LongBoxArea lbox(temp.Sub("LBOXES"));
  EXPECT_EQ(
      temp.Sub("LBOXES\\fidonet.2.5020.1.0.Crash\\"),
      lbox.DirectoryFor(MakeDomainAddress(2, 5020, 1, 0), Flavour::kCrash));
}

TEST(OutboundHelpersWin32Test, IsDayBundleNameLooksAtTheLastPart) {
  for (const char* name :
       {"C:\\OUT\\B09D72D7.SU0", "C:\\DIR.X\\a.mo0", "a.we0", "C:a.Tu9"}) {
    EXPECT_TRUE(IsDayBundleName(name)) << name;
  }
  // "C:\\A.MO0\\B" fails because its last part is "B"; a .PKT name and a name without an extension
  // fail too.
  for (const char* name : {"C:\\A.MO0\\B", "C:\\OUT\\X.PKT", "C:\\OUT\\X"}) {
    EXPECT_FALSE(IsDayBundleName(name)) << name;
  }
}

}  // namespace
}  // namespace bundor
