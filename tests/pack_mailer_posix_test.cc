// A mailer that ignores busy flags (as ifcico does when it answers a call)
// opens today's bundle to send it: before PACK starts, while PACK's
// archiver works on the copy, or after PACK. It sends what it opened and
// then erases the bundle's name. PACK never replaces a bundle that the
// mailer has open: a packet that was to go into it goes into a new bundle.
// Every packet is sent or listed exactly once, counted by content.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "listed_bundles.h"
#include "outbound/outbound_area.h"
#include "support/text.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::ListDir;
using testing::MakeDirs;
using testing::MakePacket;
using testing::ReadFile;
using testing::Shell;
using testing::WriteFile;

// The mailer: opens the bundle, says so, waits for the word to send, sends
// (copies what it opened), erases the bundle's name and says it is done.
const char kMailer[] =
    "#!/bin/sh\n"
    "exec 3<\"$1\" || exit 1\n"
    "touch \"$2/opened\"\n"
    "while [ ! -e \"$2/send\" ]; do sleep 0.01; done\n"
    "cat <&3 >\"$2/sent\"\n"
    "rm -f \"$1\"\n"
    "touch \"$2/done\"\n";

// An archiver that says it has started and waits for the word to go on.
const char kArchivers[] =
    "ARCHIVER SLOWZIP\n"
    "  IDENT 0,504B0304\n"
    "  ADD touch @DIR@/archiving; while [ ! -e @DIR@/go ]; do sleep 0.01; "
    "done; zip -j -q %a %f\n"
    "END\n";

enum class When { kBeforePack, kDuringArchiver, kAfterPack };

class PackMailerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("zip") || !testing::HaveProgram("unzip")) {
      GTEST_SKIP() << "zip or unzip is missing";
    }
  }

  void Prepare() {
    Shell("rm -rf '" + dir_.Sub("t") + "'");
    for (const std::string& d : {pkt_, dir_.Sub("t/run")}) MakeDirs(d);
    std::string archivers = kArchivers;
    for (size_t at; (at = archivers.find("@DIR@")) != std::string::npos;)
      archivers.replace(at, 5, dir_.Sub("t"));
    WriteFile(dir_.Sub("t/compress.cfg"),
              ReadFile(BUNDOR_SOURCE_DIR "/etc/compress.cfg") + archivers);
    WriteFile(dir_.Sub("t/mailer"), kMailer);
    Shell("chmod +x '" + dir_.Sub("t/mailer") + "'");
    Configure("ZIP");
    made_.clear();
  }

  void Configure(const std::string& archiver) {
    WriteFile(ctl_, "MAINADDRESS 2:5020/1\nCOMPRESSFILE " +
                        dir_.Sub("t/compress.cfg") + "\nINCOMINGDIR " +
                        dir_.Sub("t/in") + "\nPKTDIR " + pkt_ + "\nLOGFILE " +
                        dir_.Sub("t/bundor.log") + "\nBSOROOT " +
                        dir_.Sub("t/ftn") +
                        "\nDOMAIN fidonet 2 #outbound\nDEFAULTARCHIVER " +
                        archiver + "\nDEFAULTFLAVOUR NORMAL\nQUIET YES\n");
  }

  void AddPacket() {
    const std::string body = "packet " + std::to_string(made_.size()) + ";";
    WriteFile(pkt_ + "0000000" + std::to_string(made_.size()) + ".pkt",
              MakePacket(2, 5020, 2, 0, body));
    made_.insert(body);
  }

  testing::RunResult Pack() {
    return testing::RunBundor({"-C" + ctl_, "PACK"}, dir_.Sub("t/run"));
  }

  // Waits until the file exists; a mailer that never makes it is found by
  // the test's own limit.
  void Await(const std::string& name) {
    while (!Exists(dir_.Sub("t/" + name))) usleep(2000);
  }

  void StartMailer() {
    ASSERT_EQ(Shell("'" + dir_.Sub("t/mailer") + "' '" + bundle_ + "' '" +
                    dir_.Sub("t") + "' </dev/null >/dev/null 2>&1 &"),
              0);
    Await("opened");
  }

  void LetTheMailerSend() {
    WriteFile(dir_.Sub("t/send"), "");
    Await("done");
  }

  // The bodies of the packets the mailer sent and that listed bundles hold.
  std::multiset<std::string> Delivered() {
    std::multiset<std::string> bodies;
    // A name the flow file lists twice is one bundle, sent once.
    const std::vector<std::string> listed =
        testing::ListedBundles(dir_.Sub("t/ftn/outbound/139c0002.flo"));
    std::set<std::string> bundles(listed.begin(), listed.end());
    if (Exists(dir_.Sub("t/sent"))) bundles.insert(dir_.Sub("t/sent"));
    for (const std::string& bundle : bundles) {
      if (!Exists(bundle)) continue;
      for (const std::string& packet : testing::BundleContents(
               "unzip -o -j -qq @B@", bundle, dir_.Sub("x"))) {
        bodies.insert(packet.substr(packet.find("packet ")));
      }
    }
    return bodies;
  }

  // First: the day of the names below stays while the test runs.
  testing::MiddayZone zone_;
  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("t/pkt/");
  const std::string ctl_ = dir_.Sub("t/bundor.ctl");
  const std::string bundle_ =
      dir_.Sub("t/ftn/outbound/b09d72d7.") + LowerString(DaySuffix()) + "0";
  std::set<std::string> made_;
};

TEST_F(PackMailerTest, BundleTheMailerOpenedIsNeverReplaced) {
  for (When when :
       {When::kBeforePack, When::kDuringArchiver, When::kAfterPack}) {
    SCOPED_TRACE(static_cast<int>(when));
    Prepare();
    AddPacket();
    ASSERT_EQ(Pack().exit_code, 0);  // today's bundle, listed
    AddPacket();
    std::string out;
    if (when == When::kBeforePack) {
      StartMailer();
      out = Pack().out;
    } else if (when == When::kDuringArchiver) {
      Configure("SLOWZIP");
      const int pid = testing::StartBundor({"-C" + ctl_, "PACK"},
                                           dir_.Sub("t/run"), dir_.Sub("out"));
      Await("archiving");
      StartMailer();
      WriteFile(dir_.Sub("t/go"), "");
      EXPECT_EQ(testing::WaitExitCode(pid), 0);
      out = ReadFile(dir_.Sub("out"));
      EXPECT_NE(out.find("was opened by another process"), std::string::npos)
          << out;
      Configure("ZIP");
    } else {
      out = Pack().out;
      StartMailer();
    }
    LetTheMailerSend();
    // The next run packs whatever is left, into a bundle of its own.
    const testing::RunResult r = Pack();
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(ListDir(pkt_), std::vector<std::string>{}) << out << r.out;
    EXPECT_EQ(Delivered(), std::multiset<std::string>(made_.begin(), made_.end()))
        << out << r.out;
  }
}

}  // namespace
}  // namespace bundor
