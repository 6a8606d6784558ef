/*
 * Tests Bundor's own ARJ, ARC and zip readers on archives built in memory by member_list_testing.h
 * and served through TextSource. Each Format pairs a builder with its reader, so one loop checks
 * both formats alike. The tests cover names and sizes of whole archives, every cut, damaged
 * headers, zip64 sizes, directories, names holding a NUL, and duplicate names. They also cover the
 * packet-name test.
 */
#include "archivers/member_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archivers/member_list_testing.h"

namespace bundor {
namespace {

using testing::Members;

// There are two members, one of them in a subdirectory, with sizes 300 and 7.
const Members kTwo = {{"0000ABCD.PKT", std::string(300, 'a')},
                      {"sub/0001.pkt", std::string(7, 'b')}};

struct Format {
  const char* name;
  std::string (*make)(const Members&);
  MemberList (*read)(ByteSource*);
};

const Format kFormats[] = {
    {"arj", testing::ArjArchive, ReadArjMembers},
    {"zip", testing::ZipArchive, ReadZipMembers},
};

// TextSource keeps a reference to `text`, which stays alive until the read returns.
MemberList ReadText(const Format& format, const std::string& text) {
  TextSource source(text);
  return format.read(&source);
}

TEST(MemberListTest, ReadsNamesAndSizesToTheEnd) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const MemberList list = ReadText(format, format.make(kTwo));
    ASSERT_EQ(list.kind, MemberListKind::kComplete) << list.reason;
    ASSERT_EQ(list.members.size(), 2u);
    EXPECT_EQ(list.members[0].name, "0000ABCD.PKT");
    EXPECT_EQ(list.members[0].size, 300);
    EXPECT_EQ(list.members[1].name, "sub/0001.pkt");
    EXPECT_EQ(list.members[1].size, 7);
  }
}

// ARC names have no directories: the reader gives the stored name.
TEST(MemberListTest, ArcReadsNamesAndSizesToTheEnd) {
  const MemberList list = ReadText(
      {"arc", testing::ArcArchive, ReadArcMembers},
      testing::ArcArchive({{"0000ABCD.PKT", "abc"}, {"0001.pkt", ""}}));
  ASSERT_EQ(list.kind, MemberListKind::kComplete) << list.reason;
  ASSERT_EQ(list.members.size(), 2u);
  EXPECT_EQ(list.members[0].name, "0000ABCD.PKT");
  EXPECT_EQ(list.members[0].size, 3);
  EXPECT_EQ(list.members[1].name, "0001.pkt");
  EXPECT_EQ(list.members[1].size, 0);
}

// Cut anywhere, even right after a whole member, an archive is never read
// as complete: its proper end is missing.
TEST(MemberListTest, EveryCutIsIncomplete) {
  // ARC joins only this test, since ArcArchive keeps at most 12 bytes of a name and only the kind
  // and reason are checked here.
  std::vector<Format> formats(std::begin(kFormats), std::end(kFormats));
  formats.push_back({"arc", testing::ArcArchive, ReadArcMembers});
  for (const Format& format : formats) {
    const std::string whole = format.make(kTwo);
    // Cuts run from 0, the empty text, up to one byte short of the whole archive.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE(std::string(format.name) + " cut at " + std::to_string(cut));
      const MemberList list = ReadText(format, whole.substr(0, cut));
      EXPECT_EQ(list.kind, MemberListKind::kIncomplete);
      EXPECT_FALSE(list.reason.empty());
    }
  }
}

TEST(MemberListTest, DamagedHeadersAreIncomplete) {
  std::string arj = testing::ArjArchive(kTwo);
  arj[60] ^= 0x40;  // inside the first member's header: its CRC fails
  EXPECT_EQ(ReadText(kFormats[0], arj).kind, MemberListKind::kIncomplete);
  std::string zip = testing::ZipArchive(kTwo);
  // The end record is the last 22 bytes, so size-12 is its offset 10, the total entry count. It
  // goes from 2 to 5 while only two entries exist.
  zip.replace(zip.size() - 12, 2, testing::Le(5, 2));  // count no longer fits
  EXPECT_EQ(ReadText(kFormats[1], zip).kind, MemberListKind::kIncomplete);
}

// A one-member zip whose size is kept in the zip64 field.
std::string Zip64Archive(uint64_t size) {
  using testing::Le;
  const std::string name = "a.pkt";
  const std::string extra = std::string("\x01\x00\x08\x00", 4) + Le(size, 8);
  const std::string local = "PK\x03\x04" + Le(10, 2) + Le(0, 20) +
                            Le(name.size(), 2) + Le(0, 2) + name;
  // The central header's uncompressed size is 0xFFFFFFFF, so the reader must take it from the
  // zip64 extra field (ID 1, 8 bytes). The local header carries no data bytes.
  const std::string central = "PK\x01\x02" + Le(20, 2) + Le(10, 2) +
                              Le(0, 16) + Le(0xFFFFFFFF, 4) +
                              Le(name.size(), 2) + Le(extra.size(), 2) +
                              Le(0, 14) + name + extra;
  return local + central + "PK\x05\x06" + Le(0, 4) + Le(1, 2) + Le(1, 2) +
         Le(central.size(), 4) + Le(local.size(), 4) + Le(0, 2);
}

TEST(MemberListTest, Zip64SizesBeyondAnyFileAreDamage) {
  const MemberList sound = ReadText(kFormats[1], Zip64Archive(5));
  ASSERT_EQ(sound.kind, MemberListKind::kComplete) << sound.reason;
  ASSERT_EQ(sound.members.size(), 1u);
  EXPECT_EQ(sound.members[0].size, 5);
  // Both 2^63 and 2^64-1 exceed any int64 file size and must read as damage.
  for (uint64_t size : {uint64_t{1} << 63, ~uint64_t{0}}) {
    EXPECT_EQ(ReadText(kFormats[1], Zip64Archive(size)).kind,
              MemberListKind::kIncomplete)
        << size;
  }
}

TEST(MemberListTest, DirectoriesAreNoMembers) {
  const std::string arj = testing::ArjArchive({});
  // A type-3 (directory) header goes just before the 4-byte end marker, so the archive stays whole
  // but lists nothing.
  std::string with_dir = arj.substr(0, arj.size() - 4) +
                         testing::ArjFileHeader("dir", 0, 3) +
                         arj.substr(arj.size() - 4);
  const MemberList list = ReadText(kFormats[0], with_dir);
  EXPECT_EQ(list.kind, MemberListKind::kComplete) << list.reason;
  EXPECT_TRUE(list.members.empty());
  const MemberList zip =
      ReadText(kFormats[1], testing::ZipArchive({{"dir/", ""}, {"a.pkt", ""}}));
  ASSERT_EQ(zip.members.size(), 1u);
  EXPECT_EQ(zip.members[0].name, "a.pkt");
}

// A zip name holding a NUL ends there, as every extracting program reads
// it: "a.,<NUL>b.pkt" names no packet.
TEST(MemberListTest, ZipNamesEndAtANul) {
  const MemberList zip = ReadText(
      kFormats[1], testing::ZipArchive(
                       {{std::string("a.,\0b.pkt", 9), "1"}, {"c.pkt", ""}}));
  ASSERT_EQ(zip.members.size(), 2u);
  EXPECT_EQ(zip.members[0].name, "a.,");
  EXPECT_EQ(zip.members[1].name, "c.pkt");
}

// Two members of one name are two members.
TEST(MemberListTest, DuplicateNamesAreKept) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const MemberList list =
        ReadText(format, format.make({{"a.pkt", "1"}, {"a.pkt", "22"}}));
    ASSERT_EQ(list.members.size(), 2u);
    EXPECT_EQ(list.members[1].size, 2);
  }
}

TEST(MemberListTest, PacketNamesInAnyCaseAtAnyDepth) {
  // A bare ".pkt" counts, while "a.pkt/", a name ending in a slash, does not.
  for (const char* name : {"a.pkt", "A.PKT", "x/y/0000abcd.Pkt", ".pkt"}) {
    EXPECT_TRUE(IsPacketMemberName(name)) << name;
  }
  for (const char* name : {"a.pk", "a.pkt/", "pkt", "a.pkt.txt", ""}) {
    EXPECT_FALSE(IsPacketMemberName(name)) << name;
  }
}

}  // namespace
}  // namespace bundor
