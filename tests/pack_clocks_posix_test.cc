// PACK under clocks that do not move as clocks should (libfaketime): one
// that stands still, as a board without a real-time clock may have, and
// one that gives the same times again, run after run. Nothing waits for the
// clock to move, and no fresh member name replaces a packet: every packet
// is in the bundle once, counted by content.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "listed_bundles.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ListDir;
using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::WriteFile;

const char kFakeTime[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

class PackClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::Exists(kFakeTime) || !testing::HaveProgram("zip")) {
      GTEST_SKIP() << "libfaketime or zip is missing";
    }
  }

  void Prepare() {
    testing::Shell("rm -rf '" + dir_.Sub("t") + "'");
    for (const std::string& d : {pkt_, dir_.Sub("t/run")}) MakeDirs(d);
    WriteFile(dir_.Sub("t/bundor.ctl"),
              "MAINADDRESS 2:5020/1\nCOMPRESSFILE " BUNDOR_SOURCE_DIR
              "/etc/compress.cfg\nINCOMINGDIR " +
                  dir_.Sub("t/in") + "\nPKTDIR " + pkt_ + "\nLOGFILE " +
                  dir_.Sub("t/bundor.log") + "\nBSOROOT " +
                  dir_.Sub("t/ftn") +
                  "\nDOMAIN fidonet 2 #outbound\nDEFAULTARCHIVER ZIP\n"
                  "DEFAULTFLAVOUR NORMAL\nQUIET YES\n");
  }

  // The sanitizer build's runtime must accept libfaketime loaded ahead of
  // it; other builds ignore the variable.
  static std::string AsanOptions() {
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string options = given != nullptr ? given : "";
    return "ASAN_OPTIONS=" + options + (options.empty() ? "" : ":") +
           "verify_asan_link_order=0";
  }

  // A run under the fake clock; `timeout` only bounds a run that would wait
  // for the clock for ever.
  testing::RunResult Pack(const std::string& faketime) {
    return testing::RunProgram(
        {"env", std::string("LD_PRELOAD=") + kFakeTime, AsanOptions(),
         "FAKETIME=" + faketime, "FAKETIME_NO_CACHE=1", "timeout", "300",
         testing::BundorBinary(), "-C" + dir_.Sub("t/bundor.ctl"), "PACK"},
        dir_.Sub("t/run"));
  }

  // The real day stays the fake one's while the test runs.
  testing::MiddayZone zone_;
  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("t/pkt/");
};

// Today at 00:00:01 local time: the bundle's file times come from the
// real clock, and must fall on the same day as the fake one.
std::string EarlyToday() {
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d 00:00:01", &local);
  return text;
}

TEST_F(PackClockTest, StandingAndRepeatingClocksKeepEveryPacket) {
  const struct {
    const char* name;
    std::string faketime;
  } clocks[] = {
      // Stands at that second for good.
      {"standing", EarlyToday()},
      // Starts at that second in every run, and runs on.
      {"repeating", "@" + EarlyToday()},
  };
  for (const auto& clock : clocks) {
    SCOPED_TRACE(clock.name);
    Prepare();
    std::set<std::string> made;
    int serial = 0;
    // Three runs, each adding four packets: the second and third add to the
    // first's bundle under fresh names.
    for (int run = 0; run < 3; ++run) {
      for (int i = 0; i < 4; ++i, ++serial) {
        const std::string body = "packet " + std::to_string(serial) + ";";
        WriteFile(pkt_ + "0000000" + std::to_string(i) + ".pkt",
                  MakePacket(2, 5020, 2, 0, body));
        made.insert(body);
      }
      const testing::RunResult r = Pack(clock.faketime);
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
      ASSERT_EQ(ListDir(pkt_), std::vector<std::string>{}) << r.out;
    }
    const std::string outbound = dir_.Sub("t/ftn/outbound/");
    const std::vector<std::string> bundles =
        testing::ListedBundles(outbound + "139c0002.flo");
    ASSERT_EQ(bundles.size(), 1u);
    std::multiset<std::string> held;
    for (const std::string& packet : testing::BundleContents(
             "unzip -o -j -qq @B@", bundles[0], dir_.Sub("x"))) {
      held.insert(packet.substr(packet.find("packet ")));
    }
    EXPECT_EQ(held, std::multiset<std::string>(made.begin(), made.end()));
  }
}

}  // namespace
}  // namespace bundor
