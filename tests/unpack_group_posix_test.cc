// UNPACK of many bundles delivers them together: one barrier for all
// extracted packets and delivery notes, one for UnpackDir after all the
// deliveries, and the bundles go only after both. Run as a user runs it
// (the real program, the shipped ZIP block, bundles made by zip), counted
// from its system calls, and stopped or failed at each of its barriers:
// one plain run later, every packet is in UnpackDir exactly once, counted
// by content.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "barrier_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::RunResult;
using testing::WriteFile;

constexpr int kBundles = 12;
constexpr size_t kHeaderSize = 58;  // of a packet, before its text

class UnpackGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::CanTrace() || !testing::HaveProgram("zip") ||
        !testing::HaveProgram("unzip")) {
      GTEST_SKIP() << "strace cannot trace here, or zip is missing";
    }
  }

  // A fresh inbound of zip bundles, the odd ones with two packets.
  void Prepare() {
    testing::Shell("rm -rf '" + dir_.Sub("t") + "'");
    for (const char* d : {"t/in", "t/unpacked", "t/run", "t/make"}) {
      MakeDirs(dir_.Sub(d));
    }
    WriteFile(ctl_, "MAINADDRESS 2:5020/999\nCOMPRESSFILE " BUNDOR_SOURCE_DIR
                    "/etc/compress.cfg\nINCOMINGDIR " +
                        in_ + "\nUNPACKDIR " + unpacked_ + "\nPKTDIR " +
                        dir_.Sub("t/pkt") + "\nLOGFILE " +
                        dir_.Sub("t/bundor.log") + "\nBSOROOT " +
                        dir_.Sub("t/ftn") +
                        "\nDOMAIN fidonet 2 #outbound\nDEFAULTARCHIVER ZIP\n");
    made_.clear();
    for (int b = 1; b <= kBundles; ++b) {
      std::string files;
      for (int p = 0; p < 1 + b % 2; ++p) {
        const std::string text =
            "packet " + std::to_string(p) + " of bundle " + std::to_string(b);
        const std::string name = std::to_string(b) + "0" + std::to_string(p);
        WriteFile(dir_.Sub("t/make/" + name + ".pkt"),
                  MakePacket(2, 5020, 999, 0, text));
        files += " " + name + ".pkt";
        made_.push_back(text);
      }
      char bundle[16];
      snprintf(bundle, sizeof bundle, "%08x.mo0", b);
      ASSERT_EQ(testing::Shell("cd '" + dir_.Sub("t/make") + "' && zip -q '" +
                               in_ + bundle + "'" + files + " && rm" + files),
                0);
    }
  }

  RunResult Unpack(const std::vector<std::string>& before = {}) {
    std::vector<std::string> argv = before;
    argv.push_back(testing::BundorBinary());
    argv.push_back("-C" + ctl_);
    argv.push_back("UNPACK");
    return testing::RunProgram(argv, dir_.Sub("t/run"));
  }

  testing::TracedRun Runner() {
    return
        [this](const std::vector<std::string>& words) { return Unpack(words); };
  }
  std::string Trace() const { return dir_.Sub("trace"); }

  // How often each packet's text is found in UnpackDir, and in the
  // bundles still in the inbound when `waiting`. Anything else in the
  // inbound (a bundle set aside) goes to `stray`.
  std::map<std::string, int> Count(bool waiting,
                                   std::vector<std::string>* stray) {
    std::map<std::string, int> held;
    for (const std::string& text : made_) held[text] = 0;
    for (const std::string& name : ListDir(unpacked_)) {
      if (name[0] == '.') continue;  // a work directory
      ++held[ReadFile(unpacked_ + name).substr(kHeaderSize)];
    }
    for (const std::string& name : ListDir(in_)) {
      if (!waiting || name.substr(name.size() - 4) != ".mo0") {
        stray->push_back(name);
        continue;
      }
      const RunResult names = testing::RunProgram({"unzip", "-Z1", in_ + name});
      size_t start = 0;
      for (size_t end; (end = names.out.find('\n', start)) != std::string::npos;
           start = end + 1) {
        const std::string member = names.out.substr(start, end - start);
        ++held[testing::RunProgram({"unzip", "-p", in_ + name, member})
                   .out.substr(kHeaderSize)];
      }
    }
    return held;
  }

  testing::ScopedTempDir dir_;
  const std::string in_ = dir_.Sub("t/in/");
  const std::string unpacked_ = dir_.Sub("t/unpacked/");
  const std::string ctl_ = dir_.Sub("t/bundor.ctl");
  std::vector<std::string> made_;
};

TEST_F(UnpackGroupTest, ManyBundlesShareTheirBarriers) {
  Prepare();
  testing::ExpectSharedBarriers(testing::SyncCalls(Runner(), Trace()),
                                kBundles);
  std::vector<std::string> stray;
  testing::ExpectEachOnce(Count(false, &stray), "");
  EXPECT_EQ(stray, std::vector<std::string>{});
}

// Each barrier of the run killed or failed in turn. A failed one erases no
// bundle it covers and says so; the next run finishes the rest.
TEST_F(UnpackGroupTest, EveryPacketOnceWhereverABarrierStops) {
  Prepare();
  const size_t barriers = testing::SyncCalls(Runner(), Trace()).size();
  ASSERT_GE(barriers, 2u);
  testing::ForEachStoppedBarrier(barriers, [this](const auto& words,
                                                  bool killed) {
    Prepare();
    const RunResult stopped = Unpack(words);
    std::vector<std::string> stray;
    testing::ExpectEachOnce(Count(true, &stray), stopped.out, true);
    if (!killed) {
      EXPECT_NE(stopped.out.find("to disk"), std::string::npos) << stopped.out;
      // Whichever barrier failed, the bundles it covers are still here.
      EXPECT_NE(ListDir(in_), std::vector<std::string>{}) << stopped.out;
    }
    const RunResult plain = Unpack();
    EXPECT_EQ(plain.exit_code, 0) << plain.out;
    stray.clear();
    testing::ExpectEachOnce(Count(false, &stray), stopped.out + plain.out);
    EXPECT_EQ(stray, std::vector<std::string>{}) << stopped.out << plain.out;
  });
}

}  // namespace
}  // namespace bundor
