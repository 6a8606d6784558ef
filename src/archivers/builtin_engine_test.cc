// The built-in engine of every build on real archives: zip bundles made
// and added to by the engine itself, and bundles made by zip and 7z when
// the tests were built, listed and extracted byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "archivers/builtin_extract.h"
#include "archivers/member_list.h"
#include "archivers/member_list_testing.h"
#include "archivers/zip_adds.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Noise;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// The packets extracted from `bundle` into the new directory `into`, as
// member name -> content; fails the test unless the extraction is done.
std::vector<std::pair<std::string, std::string>> Extracted(
    const std::string& bundle, const std::string& into) {
  testing::MakeDirs(into);
  const BuiltinExtraction result =
      ExtractPacketsBuiltin(bundle, into, ExtractLimits());
  EXPECT_EQ(result.kind, BuiltinExtraction::Kind::kDone) << result.reason;
  std::vector<std::pair<std::string, std::string>> packets;
  for (const ExtractedPacket& p : result.packets) {
    packets.emplace_back(p.member, ReadFile(p.file));
  }
  return packets;
}

// The compressed bytes of the zip archive's first member, after its local
// header.
std::string FirstMemberData(const std::string& zip) {
  auto at = [&zip](size_t i, int bytes) {
    size_t value = 0;
    for (int b = bytes - 1; b >= 0; --b) {
      value = value * 256 + static_cast<unsigned char>(zip.at(i + b));
    }
    return value;
  };
  const size_t start = 30 + at(26, 2) + at(28, 2);
  return zip.substr(start, at(18, 4));
}

class BuiltinEngineTest : public ::testing::Test {
 protected:
  // A packet file in the temporary directory.
  std::string Packet(const std::string& name, const std::string& content) {
    WriteFile(dir_.Sub(name), content);
    return dir_.Sub(name);
  }
  std::string Zip() const { return dir_.Sub("bundle.zip"); }

  ScopedTempDir dir_;
};

// The old members stay byte for byte; every member reads back whole, by
// the member list and by the extraction.
TEST_F(BuiltinEngineTest, ZipAddsReadBackByteForByte) {
  ASSERT_TRUE(BuiltinZipAdds());
  const std::string first = Noise(70000, 1), second = "text\r\n" + Noise(99, 2);
  ASSERT_EQ(AddToZip(Zip(), {Packet("0000000a.pkt", first)}), "");
  const std::string before = ReadFile(Zip());
  ASSERT_EQ(AddToZip(Zip(), {Packet("0000000b.pkt", second)}), "");
  const std::string after = ReadFile(Zip());
  // The first member's compressed bytes, copied as they were.
  EXPECT_TRUE(FirstMemberData(after) == FirstMemberData(before));

  const MemberList list = ReadMemberList(Zip());
  ASSERT_EQ(list.kind, MemberListKind::kComplete) << list.reason;
  ASSERT_EQ(list.members.size(), 2u);
  EXPECT_EQ(list.members[0].name, "0000000a.pkt");
  EXPECT_EQ(list.members[0].size, 70000);
  EXPECT_EQ(list.members[1].name, "0000000b.pkt");
  const auto packets = Extracted(Zip(), dir_.Sub("out"));
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].second, first);
  EXPECT_EQ(packets[1].second, second);
}

// A file that cannot be added leaves the archive as it was.
TEST_F(BuiltinEngineTest, FailedAddLeavesTheArchive) {
  ASSERT_EQ(AddToZip(Zip(), {Packet("0000000a.pkt", "one")}), "");
  const std::string before = ReadFile(Zip());
  EXPECT_NE(
      AddToZip(Zip(), {Packet("0000000b.pkt", "two"), dir_.Sub("missing.pkt")}),
      "");
  EXPECT_EQ(ReadFile(Zip()), before);
  EXPECT_EQ(
      testing::ListDir(dir_.path()),
      (std::vector<std::string>{"0000000a.pkt", "0000000b.pkt", "bundle.zip"}));
}

// Limits stop the extraction; a bundle cut in a member is damaged.
TEST_F(BuiltinEngineTest, LimitsAndDamageStopTheExtraction) {
  ASSERT_EQ(AddToZip(Zip(), {Packet("0000000a.pkt", Noise(5000, 3)),
                             Packet("0000000b.pkt", Noise(5000, 4))}),
            "");
  struct Case {
    int64_t packet, bundle;
    BuiltinExtraction::Kind kind;
  };
  const Case cases[] = {{4999, 1 << 20, BuiltinExtraction::Kind::kTooBig},
                        {5000, 9999, BuiltinExtraction::Kind::kTooBig},
                        {5000, 10000, BuiltinExtraction::Kind::kDone}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string into = dir_.Sub("limits" + std::to_string(++n));
    testing::MakeDirs(into);
    ExtractLimits limits;
    limits.packet = c.packet;
    limits.bundle = c.bundle;
    limits.reserve = 0;
    EXPECT_EQ(ExtractPacketsBuiltin(Zip(), into, limits).kind, c.kind);
  }
  const std::string whole = ReadFile(Zip());
  WriteFile(dir_.Sub("cut.zip"), whole.substr(0, whole.size() / 2));
  testing::MakeDirs(dir_.Sub("cut"));
  EXPECT_EQ(
      ExtractPacketsBuiltin(dir_.Sub("cut.zip"), dir_.Sub("cut"), {}).kind,
      BuiltinExtraction::Kind::kDamaged);
}

// A file in a format no engine here reads is left whole to the archiver's
// command: nothing is written, and the kind says so, as BuiltinEngineReads.
TEST_F(BuiltinEngineTest, FormatWithoutEngineWritesNothing) {
  // An ARC bundle's header: a format libarchive has no reader for.
  WriteFile(dir_.Sub("bundle.arc"),
            std::string("\x1a\x08") + "0000000a.pkt" + std::string(64, '\x01'));
  ASSERT_FALSE(BuiltinEngineReads(dir_.Sub("bundle.arc")));
  testing::MakeDirs(dir_.Sub("out"));
  const BuiltinExtraction result =
      ExtractPacketsBuiltin(dir_.Sub("bundle.arc"), dir_.Sub("out"), {});
  EXPECT_EQ(result.kind, BuiltinExtraction::Kind::kNoEngine);
  EXPECT_TRUE(result.packets.empty());
  EXPECT_TRUE(testing::ListDir(dir_.Sub("out")).empty());
}

// A packet whose name is taken in the directory gets another name; the
// file there stays as it was.
TEST_F(BuiltinEngineTest, TakenNameIsNeverWrittenOver) {
  ASSERT_EQ(AddToZip(Zip(), {Packet("0000000a.pkt", "new")}), "");
  testing::MakeDirs(dir_.Sub("out"));
  WriteFile(dir_.Sub("out/0000000a.pkt"), "old");
  const BuiltinExtraction result =
      ExtractPacketsBuiltin(Zip(), dir_.Sub("out"), ExtractLimits());
  ASSERT_EQ(result.kind, BuiltinExtraction::Kind::kDone) << result.reason;
  ASSERT_EQ(result.packets.size(), 1u);
  EXPECT_EQ(ReadFile(result.packets[0].file), "new");
  EXPECT_EQ(ReadFile(dir_.Sub("out/0000000a.pkt")), "old");
  EXPECT_EQ(testing::ListDir(dir_.Sub("out")).size(), 2u);
}

// Bundles made by zip and 7z list and extract whole, the LZMA of 7z too.
TEST_F(BuiltinEngineTest, RealBundlesListAndExtract) {
  const std::string a = ReadFile(testing::FixturePath("0000000a.pkt"));
  const std::string b = ReadFile(testing::FixturePath("sub/0000000B.PKT"));
  ASSERT_EQ(a.size(), 70000u);
  for (const char* name : {"b.zip", "b.7z"}) {
    SCOPED_TRACE(name);
    const std::string bundle = testing::FixturePath(name);
    if (!testing::Exists(bundle)) {
      ADD_FAILURE() << name << " was not made: its archiver is missing";
      continue;
    }
    EXPECT_TRUE(BuiltinEngineReads(bundle));
    const MemberList list = ReadMemberList(bundle);
    ASSERT_EQ(list.kind, MemberListKind::kComplete) << list.reason;
    ASSERT_EQ(list.members.size(), 2u);
    const auto packets =
        Extracted(bundle, dir_.Sub(name + std::string(".out")));
    ASSERT_EQ(packets.size(), 2u);
    for (const auto& p : packets) {
      EXPECT_EQ(p.second, p.first == "0000000a.pkt" ? a : b) << p.first;
    }
  }
}

}  // namespace
}  // namespace bundor
