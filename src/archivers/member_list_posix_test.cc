// Member lists of bundles made by the real archivers, whole and cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archivers/member_list.h"
#include "archivers/member_list_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Noise;
using testing::ScopedTempDir;

// `program` is looked up before use, and `command` is run by a shell in the test directory.
struct Maker {
  const char* program;
  // Makes archive "b" of the files a.PKT and sub/b.pkt in the current
  // directory.
  const char* command;
};

// A maker whose program is not installed is passed over in each test.
const Maker kMakers[] = {
    {"zip", "zip -q -r b a.PKT sub"},
    {"arj", "arj a -r -y b a.PKT sub/b.pkt >/dev/null"},
    {"7z", "7z a -bd b a.PKT sub >/dev/null"},
};

// The archive the maker made in a fresh directory.
std::string MakeArchive(const ScopedTempDir& dir, const Maker& maker) {
  // The two names differ in case and depth, and the sizes 3000 and 1000 identify them in the list.
  testing::WriteFile(dir.Sub("a.PKT"), Noise(3000, 1));
  testing::WriteFile(dir.Sub("sub/b.pkt"), Noise(1000, 2));
  EXPECT_EQ(testing::Shell("cd " + dir.path() + " && " + maker.command), 0);
  // Makers name their output differently, and the first name that exists is taken.
  for (const char* name : {"b.zip", "b.arj", "b.7z", "b"}) {
    if (testing::Exists(dir.Sub(name))) return dir.Sub(name);
  }
  ADD_FAILURE() << "no archive made by " << maker.program;
  return "";
}

TEST(MemberListPosixTest, RealArchivesReadWhole) {
  for (const Maker& maker : kMakers) {
    // `continue` rather than a skip lets the other makers still run.
    if (!testing::HaveProgram(maker.program)) continue;
    SCOPED_TRACE(maker.program);
    ScopedTempDir dir;
    const MemberList list = ReadMemberList(MakeArchive(dir, maker));
    ASSERT_EQ(list.kind, MemberListKind::kComplete) << list.reason;
    ASSERT_EQ(list.members.size(), 2u);
    int found = 0;
    for (const ArchiveMember& m : list.members) {
      if (m.name == "a.PKT" && m.size == 3000) ++found;
      if (m.name == "sub/b.pkt" && m.size == 1000) ++found;
    }
    EXPECT_EQ(found, 2);
  }
}

// Cut at many places, also right after a member, no archive reads as
// complete.
TEST(MemberListPosixTest, RealArchivesCutAreNeverComplete) {
  for (const Maker& maker : kMakers) {
    if (!testing::HaveProgram(maker.program)) continue;
    ScopedTempDir dir;
    const std::string whole = testing::ReadFile(MakeArchive(dir, maker));
    // Cuts fall at 1, 98, 195 and so on, up to one byte short of the whole archive. The empty file
    // is tested elsewhere.
    for (size_t cut = 1; cut < whole.size(); cut += 97) {
      SCOPED_TRACE(std::string(maker.program) + " cut at " +
                   std::to_string(cut));
      testing::WriteFile(dir.Sub("cut"), whole.substr(0, cut));
      // Only "not complete" is required, because a cut may read as incomplete or as unreadable
      // depending on where it lands.
      EXPECT_NE(ReadMemberList(dir.Sub("cut")).kind,
                MemberListKind::kComplete);
    }
  }
}

TEST(MemberListPosixTest, ArcArchives) {
  if (!testing::HaveProgram("arc")) GTEST_SKIP() << "arc is not installed";
  ScopedTempDir dir;
  testing::WriteFile(dir.Sub("A.PKT"), Noise(3000, 1));
  testing::WriteFile(dir.Sub("b.pkt"), Noise(1000, 2));
  ASSERT_EQ(testing::Shell("cd " + dir.path() +
                           " && arc a b.arc A.PKT b.pkt >/dev/null"),
            0);
  const MemberList list = ReadMemberList(dir.Sub("b.arc"));
  ASSERT_EQ(list.kind, MemberListKind::kComplete) << list.reason;
  ASSERT_EQ(list.members.size(), 2u);
  EXPECT_EQ(list.members[0].name, "A.PKT");
  EXPECT_EQ(list.members[0].size, 3000);
  EXPECT_EQ(list.members[1].size, 1000);
  const std::string whole = testing::ReadFile(dir.Sub("b.arc"));
  for (size_t cut = 1; cut < whole.size(); cut += 97) {
    testing::WriteFile(dir.Sub("cut"), whole.substr(0, cut));
    // ARC goes to Bundor's own reader, and every cut here must be exactly kIncomplete, which is
    // stricter than for the other makers.
    EXPECT_EQ(ReadMemberList(dir.Sub("cut")).kind,
              MemberListKind::kIncomplete)
        << cut;
  }
}

TEST(MemberListPosixTest, LhaArchivesAndTheirEnd) {
  ScopedTempDir dir;
  // The LHA archive is built by hand, so this test runs without an LHA program. It goes through
  // libarchive and then the end-marker check.
  const std::string whole = testing::StoredLhaArchive(
      {{"A.PKT", Noise(300, 1)}, {"b.pkt", Noise(100, 2)}});
  testing::WriteFile(dir.Sub("b.lzh"), whole);
  const MemberList list = ReadMemberList(dir.Sub("b.lzh"));
  ASSERT_EQ(list.kind, MemberListKind::kComplete) << list.reason;
  ASSERT_EQ(list.members.size(), 2u);
  EXPECT_EQ(list.members[0].name, "A.PKT");
  EXPECT_EQ(list.members[0].size, 300);
  // Every cut length is tried, including the ones right after a member, where only the missing end
  // marker tells the archive is short.
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    testing::WriteFile(dir.Sub("cut"), whole.substr(0, cut));
    EXPECT_NE(ReadMemberList(dir.Sub("cut")).kind, MemberListKind::kComplete)
        << cut;
  }
}

// A link stored by zip (-y) is no member, whatever its name.
TEST(MemberListPosixTest, ZipLinksAreNoMembers) {
  if (!testing::HaveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  ScopedTempDir dir;
  testing::WriteFile(dir.Sub("a.pkt"), "abc");
  // zip -y stores link.pkt as a link, so only a.pkt is listed even though both names end in
  // ".pkt".
  ASSERT_EQ(testing::Shell("cd " + dir.path() +
                           " && ln -s a.pkt link.pkt && zip -q -y b.zip "
                           "a.pkt link.pkt"),
            0);
  const MemberList list = ReadMemberList(dir.Sub("b.zip"));
  ASSERT_EQ(list.kind, MemberListKind::kComplete) << list.reason;
  ASSERT_EQ(list.members.size(), 1u);
  EXPECT_EQ(list.members[0].name, "a.pkt");
}

TEST(MemberListPosixTest, EmptyMissingAndUnknown) {
  ScopedTempDir dir;
  // The empty file hits the size check, the missing file fails to open, and noise of no known
  // format is unreadable with a reason for the log.
  testing::WriteFile(dir.Sub("empty"), "");
  EXPECT_EQ(ReadMemberList(dir.Sub("empty")).kind,
            MemberListKind::kIncomplete);
  EXPECT_EQ(ReadMemberList(dir.Sub("missing")).kind,
            MemberListKind::kUnreadable);
  testing::WriteFile(dir.Sub("text"), Noise(500, 3));
  const MemberList unknown = ReadMemberList(dir.Sub("text"));
  EXPECT_EQ(unknown.kind, MemberListKind::kUnreadable);
  EXPECT_FALSE(unknown.reason.empty());
}

}  // namespace
}  // namespace bundor
