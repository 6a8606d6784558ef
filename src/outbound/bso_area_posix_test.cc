// BSO names, busy flags and flow files as the POSIX build lays them out:
// "/" separators, lower-case names by default, and a file system that
// keeps the case of names (so a name in the other case is another file).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "outbound/bso_area.h"
#include "outbound/outbound_testing.h"
#include "support/platform/platform.h"
#include "support/text.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::MakeDomainAddress;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// Busy-flag tests on a root named fido in the build's default letter case, which is lower here.
// temp_ is declared before area_, so it already exists when area_ is built from it.
class BsoBusyPosixTest : public ::testing::Test {
 protected:
  BsoBusyPosixTest() : area_(temp_.Sub("fido")) {}

  ScopedTempDir temp_;
  BsoArea area_;
  // Zone 2 is also the main zone, so the flags lie in outbound with no suffix. Net 5020 is 139C
  // and node 1 is 0001 in hexadecimal.
  DomainAddress node_ = MakeDomainAddress(2, 5020, 1, 0);
};

class BsoFlowPosixTest : public ::testing::Test {
 protected:
  BsoFlowPosixTest() : area_(temp_.Sub("fido")) {}

  // A path in the main zone's outbound directory under the root.
  std::string Out(const std::string& name) const {
    return temp_.Sub("fido/outbound/" + name);
  }

  ScopedTempDir temp_;
  BsoArea area_;
  DomainAddress node_ = MakeDomainAddress(2, 5020, 1, 0);
};

// One address, its base name in both letter cases, and the directory that DirectoryFor gives for
// it.
struct NamingCase {
  DomainAddress address;
  const char* lower_base;  // below the root, as the POSIX build names it
  const char* upper_base;  // the same in the traditional upper case
  const char* directory;   // below the root, lower-case form
};

// Zone 1 differs from main zone 2, so it gets .001. Zone 4097 keeps all four digits as 1001. A
// zone of -1 wraps to ffff through the 16-bit cast, and a point of -1 wraps to ffffffff. Zone 10,
// net 171 and node 2748 give .00a and 00ab0abc. An empty outbound name falls back to OUTBOUND.
// OUT.BND loses its extension in the main zone and gets .003 in zone 3.
std::vector<NamingCase> NamingCases() {
  return {
      {MakeDomainAddress(2, 5020, 1, 0), "outbound/139c0001.",
       "outbound/139C0001.", "outbound/"},
      {MakeDomainAddress(1, 5020, 1, 0), "outbound.001/139c0001.",
       "outbound.001/139C0001.", "outbound.001/"},
      {MakeDomainAddress(2, 5020, 1, 5), "outbound/139c0001.pnt/00000005.",
       "outbound/139C0001.PNT/00000005.", "outbound/139c0001.pnt/"},
      {MakeDomainAddress(2, 5020, 1, 0, ""), "OUTBOUND/139c0001.",
       "OUTBOUND/139C0001.", "OUTBOUND/"},
      {MakeDomainAddress(4097, 5020, 1, 0), "outbound.1001/139c0001.",
       "outbound.1001/139C0001.", "outbound.1001/"},
      {MakeDomainAddress(0xABC, 5020, 1, 0), "outbound.abc/139c0001.",
       "outbound.ABC/139C0001.", "outbound.abc/"},
      {MakeDomainAddress(-1, 5020, 1, 0), "outbound.ffff/139c0001.",
       "outbound.FFFF/139C0001.", "outbound.ffff/"},
      {MakeDomainAddress(2, -1, 1, 0), "outbound/ffff0001.",
       "outbound/FFFF0001.", "outbound/"},
      {MakeDomainAddress(2, 5020, 1, 0, "outbound", 0),
       "outbound.002/139c0001.", "outbound.002/139C0001.", "outbound.002/"},
      {MakeDomainAddress(10, 171, 2748, 0, "outbound", 2),
       "outbound.00a/00ab0abc.", "outbound.00A/00AB0ABC.", "outbound.00a/"},
      {MakeDomainAddress(2, 5020, 1, 0, "OUT.BND"), "OUT/139c0001.",
       "OUT/139C0001.", "OUT/"},
      {MakeDomainAddress(3, 5020, 1, 0, "OUT.BND"), "OUT.003/139c0001.",
       "OUT.003/139C0001.", "OUT.003/"},
      {MakeDomainAddress(39, 2, 3, -1, "AmigaNet", 39, "amiganet"),
       "AmigaNet/00020003.pnt/ffffffff.", "AmigaNet/00020003.PNT/FFFFFFFF.",
       "AmigaNet/00020003.pnt/"},
  };
}

// The root is given without a separator, and BaseName adds one. DirectoryFor ignores the flavour,
// so kCrash stands for all of them; for a point it gives the .pnt directory.
TEST(BsoNamingTest, LowerCaseNames) {
  ScopedTempDir temp;
  const std::string root = temp.Sub("FIDO") + "/";
  BsoArea area(temp.Sub("FIDO"), BsoLetterCase::kLower);
  for (const NamingCase& c : NamingCases()) {
    EXPECT_EQ(root + c.lower_base, area.BaseName(c.address)) << c.lower_base;
    EXPECT_EQ(root + c.directory, area.DirectoryFor(c.address, Flavour::kCrash))
        << c.lower_base;
  }
}

// Only the parts built from the address change case; the configured outbound name keeps the case
// it was given in.
TEST(BsoNamingTest, TraditionalUpperCase) {
  ScopedTempDir temp;
  const std::string root = temp.Sub("FIDO") + "/";
  BsoArea area(temp.Sub("FIDO"), BsoLetterCase::kUpper);
  for (const NamingCase& c : NamingCases()) {
    EXPECT_EQ(root + c.upper_base, area.BaseName(c.address)) << c.upper_base;
  }
}

// On this file system the upper-case flag is a different file, yet it still makes our creation
// kBusy. The erase leaves it alone because this object never created it.
TEST_F(BsoBusyPosixTest, ForeignFlagIsNeitherTakenOverNorErased) {
  // Another program creates its flag between our test and our creation.
  EXPECT_FALSE(area_.IsBusy(node_));
  const std::string foreign = temp_.Sub("fido/outbound/139C0001.BSY");
  WriteFile(foreign, "binkd 12345");
  EXPECT_EQ(FlagResult::kBusy, area_.SetBusyFlag(node_, true));
  EXPECT_EQ(FlagResult::kBusy, area_.SetBusyFlag(node_, false));
  EXPECT_EQ("binkd 12345", ReadFile(foreign));
  // No lower-case flag of ours was made beside the foreign one.
  EXPECT_FALSE(Exists(temp_.Sub("fido/outbound/139c0001.bsy")));

  // The same holds for a foreign flag under the exact name we would use.
  const std::string lower = temp_.Sub("fido/outbound/139c0001.bsy");
  ASSERT_EQ(0, std::remove(foreign.c_str()));
  WriteFile(lower, "other");
  EXPECT_EQ(FlagResult::kBusy, area_.SetBusyFlag(node_, true));
  EXPECT_EQ(FlagResult::kBusy, area_.SetBusyFlag(node_, false));
  EXPECT_EQ("other", ReadFile(lower));
}

// Ownership is kept by exact name, so a foreign flag in the other case is never erased as ours.
TEST_F(BsoBusyPosixTest, ForeignFlagInPlaceOfOursStays) {
  const std::string ours = temp_.Sub("fido/outbound/139c0001.bsy");
  ASSERT_EQ(FlagResult::kCreated, area_.SetBusyFlag(node_, true));
  ASSERT_TRUE(Exists(ours));
  // Another program removed our flag and made its own in the other case.
  ASSERT_EQ(0, std::remove(ours.c_str()));
  const std::string foreign = temp_.Sub("fido/outbound/139C0001.BSY");
  WriteFile(foreign, "binkd 12345");
  EXPECT_EQ(FlagResult::kBusy, area_.SetBusyFlag(node_, false));
  EXPECT_EQ("binkd 12345", ReadFile(foreign));

  // Ours again, erased by the name it was made under.
  ASSERT_EQ(0, std::remove(foreign.c_str()));
  ASSERT_EQ(FlagResult::kCreated, area_.SetBusyFlag(node_, true));
  EXPECT_EQ(FlagResult::kRemoved, area_.SetBusyFlag(node_, false));
  EXPECT_FALSE(Exists(ours));
  // A second erase finds neither a flag nor ownership left, and it still reports kRemoved.
  EXPECT_EQ(FlagResult::kRemoved, area_.SetBusyFlag(node_, false));
}

// An existing upper-case flow file is found and extended in place, and its old line keeps the
// ending it already had.
TEST_F(BsoFlowPosixTest, ForeignUpperCaseFlowFileIsAppendedTo) {
  WriteFile(Out("139C0001.FLO"), "^/mail/old.mo0\r\n");
  EXPECT_EQ(0, area_.AppendToFlow(node_, "/mail/new.mo0", Flavour::kNormal,
                                  kSendMarkKill));
  EXPECT_EQ("^/mail/old.mo0\r\n" + WithLineEnds("^/mail/new.mo0\n"),
            ReadFile(Out("139C0001.FLO")));
  EXPECT_FALSE(Exists(Out("139c0001.flo")));
}

// Entries are grouped by flavour in list order. The two direct entries go to dlo, marked ^ for
// kill and # for truncate. The immediate entry goes to ilo with no mark, and no other flow file
// appears.
TEST_F(BsoFlowPosixTest, WriteFlowWritesEachFlavourToItsFile) {
  FlowEntryList entries(3);
  entries[0].Flavour = Flavour::kDirect;
  entries[0].SendMark = kSendMarkKill;
  entries[0].Name = "/d.mo0";
  entries[1].Flavour = Flavour::kImmediate;
  entries[1].Name = "/i.txt";
  entries[2].Flavour = Flavour::kDirect;
  entries[2].SendMark = kSendMarkTruncate;
  entries[2].Name = "/d.mo1";
  area_.WriteFlow(node_, entries);
  EXPECT_EQ(WithLineEnds("^/d.mo0\n#/d.mo1\n"), ReadFile(Out("139c0001.dlo")));
  EXPECT_EQ(WithLineEnds("/i.txt\n"), ReadFile(Out("139c0001.ilo")));
  EXPECT_EQ((std::vector<std::string>{"139c0001.dlo", "139c0001.ilo"}),
            ListDir(temp_.Sub("fido/outbound")));
}

}  // namespace
}  // namespace bundor
