// An archiver that fails, as the sysop meets it: the console line says in
// words what the exit code means, the archiver's own error output still
// reaches the console, and the log alone also holds the command that ran
// and the last lines of that output, for whoever reads it the next
// morning.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "driver_testing.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::MakePacket;
using testing::ReadFile;
using testing::RunBundor;
using testing::RunResult;
using testing::WriteFile;
using Lines = std::vector<std::string>;

// The log's lines, each from "BNDR " on, with the mark before it.
Lines LogEvents(const std::string& log) {
  Lines events;
  std::size_t start = 0;
  for (std::size_t end; (end = log.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = log.substr(start, end - start);
    const std::size_t at = line.find(" BNDR ");
    if (at != std::string::npos) {
      events.push_back(line.substr(0, 1) + line.substr(at + 5));
    }
  }
  return events;
}

class ArchiverFailureTest : public testing::DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    if (!testing::HaveProgram("zip") || !testing::HaveProgram("unzip")) {
      GTEST_SKIP() << "zip or unzip is missing";
    }
    // An archiver that stops itself with a signal, as the OOM killer or a
    // sysop's kill stops one.
    Script("killself", "#!/bin/sh\nkill -\"$1\" $$\n");
    // One that writes a megabyte of complaints and a control character.
    Script("chatty", "#!/bin/sh\nyes " + std::string(99, 'e') +
                         " | head -n 10000 >&2\nprintf 'last\\001line\\n' >&2\n"
                         "exit 2\n");
  }
  void Script(const std::string& name, const std::string& text) {
    WriteFile(dir_.Sub(name), text);
    ASSERT_EQ(::chmod(dir_.Sub(name).c_str(), 0755), 0);
  }
  // Configures ZIP with `add` and `extract`, and the work for `command`:
  // a packet to pack, or a good bundle to unpack.
  std::string Setup(const std::string& command, const std::string& add,
                    const std::string& extract) {
    WriteFile(dir_.Sub("compress.cfg"),
              "ARCHIVER ZIP\n  IDENT 0,504B0304\n  ADD " + add +
                  "\n  EXTRACT " + extract + "\nEND\n");
    const std::string packet = MakePacket(2, 5020, 2, 0);
    WriteFile(dir_.Sub("pkt/0000abcd.pkt"), packet);
    if (command == "UNPACK") {
      EXPECT_EQ(testing::Shell("cd '" + dir_.Sub("pkt") +
                               "' && zip -q ../in/0000abcd.mo0 0000abcd.pkt"),
                0);
    }
    return Config("LOGFILE " + dir_.Sub("bundor.log") + "\n");
  }
  std::string Log() { return ReadFile(dir_.Sub("bundor.log")); }
};

TEST_F(ArchiverFailureTest, LogHoldsTheCommandAndWhatTheArchiverSaid) {
  const std::string kZip = "zip -j -q %a %f";
  const std::string kUnzip = "unzip -o -j -qq %a %f";
  const struct {
    const char* name;
    std::string command;  // PACK or UNPACK
    std::string add, extract;
    std::string told;  // the console line's message, whole
    std::string ran;   // the start of the command line in the log
    std::string said;  // the archiver's last error line ("" for none)
  } cases[] = {
      {"program missing in PACK", "PACK", "zipx -j -q %a %f", kUnzip,
       "0000abcd.pkt: archiver reported rc=#127, the program was not found",
       "zipx -j -q ", "zipx: not found"},
      {"program missing in UNPACK", "UNPACK", kZip, "unzipx -o -j -qq %a %f",
       "0000abcd.mo0: ZIP archiver reported rc=#127, the program was not "
       "found",
       "unzipx -o -j -qq ", "unzipx: not found"},
      {"archiver's own error", "UNPACK", kZip, "unzip -o -j -qq %a nosuch.pkt",
       "0000abcd.mo0: ZIP archiver reported rc=#11", "unzip -o -j -qq ",
       "caution: filename not matched:  nosuch.pkt"},
      {"stopped by TERM in PACK", "PACK", dir_.Sub("killself") + " TERM %a",
       kUnzip,
       "0000abcd.pkt: archiver reported rc=#143, stopped by signal 15 (TERM)",
       dir_.Sub("killself") + " TERM ", ""},
      {"stopped by KILL in UNPACK", "UNPACK", kZip,
       dir_.Sub("killself") + " KILL %a",
       "0000abcd.mo0: ZIP archiver reported rc=#137, stopped by signal 9 "
       "(KILL)",
       dir_.Sub("killself") + " KILL ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Shell("rm -f '" + dir_.Sub("bundor.log") + "' '" + dir_.Sub("in") +
                   "'/* '" + dir_.Sub("pkt") + "'/*");
    const std::string ctl = Setup(c.command, c.add, c.extract);
    for (bool quiet : {true, false}) {
      SCOPED_TRACE(quiet ? "-q" : "plain");
      RunResult r = quiet
                        ? RunBundor({"-q", "-C" + ctl, c.command}, dir_.path())
                        : RunBundor({"-C" + ctl, c.command}, dir_.path());
      // The failure's line: the console of the run and the log.
      EXPECT_EQ(r.exit_code, quiet ? 1 : 0) << r.out << r.err;
      EXPECT_NE((quiet ? r.err : r.out).find(" " + c.told + "\n"),
                std::string::npos)
          << r.out << r.err;
      if (quiet) {
        EXPECT_EQ(r.out, "");
      }
      // What the archiver said reaches the console as it always did, and
      // the command is the log's alone.
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
      EXPECT_EQ((r.out + r.err).find("command:"), std::string::npos);
      // In the log: the failure's lines, then the command, then what the
      // archiver said, once per run.
      const Lines events = LogEvents(testing::WithSummarySecondsHidden(Log()));
      // The run ends with its summary, which counts the failure.
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.back(),
                c.command == "PACK"
                    ? "p PACK summary: packets 0, bundles 0, bytes 0, nodes 0, "
                      "failures 1, seconds N"
                    : "u UNPACK summary: packets 0, bundles 0, bytes 0, "
                      "failures 1, seconds N");
      Lines detail;
      for (const std::string& e : events) {
        if (e.rfind("!   ", 0) == 0) detail.push_back(e);
      }
      ASSERT_EQ(detail.size(), (quiet ? 1u : 2u) * (c.said.empty() ? 1 : 2))
          << Log();
      EXPECT_EQ(detail[0].rfind("!   command: " + c.ran, 0), 0u) << detail[0];
      if (!c.said.empty()) {
        EXPECT_EQ(detail[1].rfind("!   error output: ", 0), 0u) << Log();
        EXPECT_NE(detail[1].find(c.said), std::string::npos) << Log();
      }
      const std::size_t told = Log().find("BNDR " + c.told + "\n");
      ASSERT_NE(told, std::string::npos) << Log();
      EXPECT_LT(told, Log().find("BNDR   command: "));
      // A kept bundle or packet is there for the second run.
      if (c.command == "UNPACK" &&
          c.said.find("not found") == std::string::npos) {
        break;  // set aside: the second run has nothing to do
      }
    }
  }
}

// However much an archiver writes to standard error, all of it reaches the
// console and the run never waits on it; the log keeps the last few lines,
// each one line, with control characters shown as the log shows them.
TEST_F(ArchiverFailureTest, ErrorOutputIsPassedOnWholeAndLoggedBounded) {
  const std::string ctl =
      Setup("PACK", dir_.Sub("chatty") + " %a %f", "unzip -o %a");
  RunResult r = RunBundor({"-C" + ctl, "PACK"}, dir_.path());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find(" 0000abcd.pkt: archiver reported rc=#2\n"),
            std::string::npos)
      << r.out;
  // Every byte the archiver wrote, in order.
  EXPECT_EQ(r.err.size(), 1000000u + 10u);
  EXPECT_EQ(r.err.substr(r.err.size() - 10), "last\001line\n");
  Lines detail;
  for (const std::string& e : LogEvents(Log())) {
    if (e.rfind("!   ", 0) == 0) detail.push_back(e);
  }
  ASSERT_EQ(detail.size(), 6u) << Log();
  EXPECT_EQ(detail[0].rfind("!   command: " + dir_.Sub("chatty") + " ", 0), 0u);
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(detail[i], "!   error output: " + std::string(99, 'e'));
  }
  EXPECT_EQ(detail[5], "!   error output: last\\x01line");
}

}  // namespace
}  // namespace bundor
