// The flow files that a BSO outbound keeps while it holds an address's busy
// flag: every read gives what a read from the disk would give, whatever
// another program that ignores the flag does to the files meanwhile.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "outbound/bso_area.h"
#include "outbound/outbound_testing.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::MakeDomainAddress;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// One text per entry: flavour, mark, name and size, in list order.
std::vector<std::string> Texts(const FlowEntryList& entries) {
  std::vector<std::string> texts;
  for (const FlowEntry& entry : entries) {
    texts.push_back(std::to_string(static_cast<int>(entry.Flavour)) + " " +
                    std::to_string(entry.SendMark) + " " + entry.Name + " " +
                    std::to_string(entry.Size));
  }
  return texts;
}

class KeptFlowTest : public ::testing::Test {
 protected:
  KeptFlowTest() : area_(temp_.Sub("fido")) {
    WriteFile(Out("5b3f913f.mo0"), "bundle");
    WriteFile(Out("139c0002.flo"), "^" + Out("5b3f913f.mo0") + "\r\n");
    EXPECT_EQ(area_.SetBusyFlag(node_, true), FlagResult::kCreated);
  }
  ~KeptFlowTest() override { (void)area_.SetBusyFlag(node_, false); }

  std::string Out(const std::string& name) const {
    return temp_.Sub("fido/outbound/" + name);
  }
  std::vector<std::string> Held() {
    FlowEntryList entries;
    area_.ReadFlow(node_, &entries);
    return Texts(entries);
  }
  // What another outbound object, which holds nothing, reads from the disk.
  std::vector<std::string> OnDisk() {
    BsoArea other(temp_.Sub("fido"));
    FlowEntryList entries;
    other.ReadFlow(node_, &entries);
    return Texts(entries);
  }
  void Append(const std::string& name, const std::string& line) {
    std::FILE* file = std::fopen(Out(name).c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fputs(line.c_str(), file);
    std::fclose(file);
  }

  ScopedTempDir temp_;
  BsoArea area_;
  DomainAddress node_ = MakeDomainAddress(2, 5020, 2, 0);
};

TEST_F(KeptFlowTest, ChangesOfAProgramThatIgnoresTheFlagAreSeen) {
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"line appended",
       [&] { Append("139c0002.flo", "#" + Out("a.tic\r\n")); }},
      {"file replaced by a rename",
       [&] {
         WriteFile(Out("new.tmp"), "^" + Out("b.tic") + "\r\n");
         ASSERT_EQ(
             std::rename(Out("new.tmp").c_str(), Out("139c0002.flo").c_str()),
             0);
       }},
      {"flow file of another flavour made",
       [&] { WriteFile(Out("139c0002.clo"), Out("c.tic") + "\r\n"); }},
      {"flow file removed", [&] { std::remove(Out("139c0002.flo").c_str()); }},
      {"bundle sent and truncated",
       [&] { WriteFile(Out("5b3f913f.mo0"), ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Held(), OnDisk());  // read once; kept from here on
    c.change();
    EXPECT_EQ(Held(), OnDisk());
  }
}

TEST_F(KeptFlowTest, OwnLinesAreKeptAsTheDiskHasThem) {
  ASSERT_EQ(Held().size(), 1u);
  WriteFile(Out("5b3f913f.mo1"), "new bundle");
  ASSERT_EQ(area_.AppendToFlow(node_, Out("5b3f913f.mo1"), Flavour::kNormal,
                               kSendMarkKill),
            0);
  ASSERT_EQ(area_.AppendToFlow(node_, Out("5b3f913f.mo2"), Flavour::kCrash,
                               kSendMarkKill),
            0);
  EXPECT_EQ(Held(), OnDisk());
  EXPECT_EQ(Held().size(), 3u);
  // The archiver grows a kept bundle: its size is the disk's.
  WriteFile(Out("5b3f913f.mo1"), "new bundle, grown");
  EXPECT_EQ(Held(), OnDisk());
  // After a rewrite of the flow files, and once the flag is given back.
  area_.WriteFlow(node_, FlowEntryList());
  EXPECT_EQ(Held(), std::vector<std::string>{});
  ASSERT_EQ(area_.SetBusyFlag(node_, false), FlagResult::kRemoved);
  Append("139c0002.flo", Out("d.tic") + "\r\n");
  EXPECT_EQ(Held(), OnDisk());
  EXPECT_EQ(Held().size(), 1u);
}

TEST_F(KeptFlowTest, FlowFileInAnotherCaseIsReadEachTime) {
  ASSERT_EQ(
      std::rename(Out("139c0002.flo").c_str(), Out("139C0002.FLO").c_str()), 0);
  ASSERT_EQ(Held().size(), 1u);
  // In place, with the same size: no stamp of the built name could show it.
  WriteFile(Out("139C0002.FLO"), "^" + Out("5b3f913f.mo9") + "\r\n");
  EXPECT_EQ(Held(), OnDisk());
  ASSERT_EQ(area_.AppendToFlow(node_, Out("5b3f913f.mo1"), Flavour::kNormal,
                               kSendMarkKill),
            0);
  EXPECT_EQ(ReadFile(Out("139C0002.FLO")), "^" + Out("5b3f913f.mo9") + "\r\n^" +
                                               Out("5b3f913f.mo1") + kLineEnd);
  EXPECT_EQ(Held(), OnDisk());
}

}  // namespace
}  // namespace bundor
