// Every step of an add, hit exactly: the real program is killed, or one of
// its system calls fails, at the step's system call, found in a trace of
// the same run. One plain run follows, as cron starts it. Afterwards every
// packet is in exactly one bundle that a flow file lists, counted by
// content, PktDir is empty and nothing is left that no flow file lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "listed_bundles.h"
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

// One step of an add: the system call and a text its trace line holds
// (strace -y -s 4096: file descriptors show their paths); with `on_flow`,
// every such call on the flow file instead. The action: "signal=SIGKILL" or
// "error=<errno name>". Steps of the flow line are for new bundles only: a
// bundle that was there is listed already. A step is for the zip program
// run by ADD, for the built-in engine, or for both.
enum class Engine { kProgram, kBuiltin, kBoth };

struct Step {
  const char* name;
  const char* call;
  const char* text;
  const char* action;
  bool on_flow;
  bool new_only;
  Engine engine;
};

// The copy's rename into the outbound; the built-in engine renames its own
// temporary file inside the work directory first.
const char kBundleRename[] = "outbound/b09d72d7.";

const Step kSteps[] = {
    {"before the archiver", "clone", "", "signal=SIGKILL", false, false,
     Engine::kProgram},
    {"before the engine writes", "openat", "/.bundor-", "signal=SIGKILL", false,
     false, Engine::kBuiltin},
    {"after the archiver", "openat", ".add\"", "signal=SIGKILL", false,
     false, Engine::kBoth},
    {"at the record", "write", ".add>", "signal=SIGKILL", false, false,
     Engine::kBoth},
    {"at the copy's barrier", "syncfs", ".add>", "signal=SIGKILL", false,
     false, Engine::kBoth},
    {"at the bundle's rename", "rename", kBundleRename, "signal=SIGKILL", false,
     false, Engine::kBoth},
    {"at the flow line", "write", "139c0002.flo", "signal=SIGKILL", false, true,
     Engine::kBoth},
    {"at the listing's barrier", "syncfs", "/outbound>", "signal=SIGKILL",
     false, false, Engine::kBoth},
    {"at the packet's erasure", "unlink", "/pkt/", "signal=SIGKILL", false,
     false, Engine::kBoth},
    {"at the flag's removal", "unlink", "139c0002.bsy\"", "signal=SIGKILL",
     false, false, Engine::kBoth},
    {"copy not on disk", "syncfs", ".add>", "error=EIO", false, false,
     Engine::kBoth},
    {"no room for the copy", "syncfs", ".add>", "error=ENOSPC", false, false,
     Engine::kBoth},
    {"listing not on disk", "syncfs", "/outbound>", "error=EIO", false, false,
     Engine::kBoth},
    {"flow file not opened", "openat", "", "error=EACCES", true, true,
     Engine::kBoth},
    {"flow line not written", "write", "", "error=EIO", true, true,
     Engine::kBoth},
    {"packet not erased", "unlink", "/pkt/", "error=EACCES", false, false,
     Engine::kBoth},
};

bool StepFor(const Step& step, bool builtin) {
  return step.engine == Engine::kBoth ||
         step.engine == (builtin ? Engine::kBuiltin : Engine::kProgram);
}

// Replaces every `from` in `text` by `to`.
void ReplaceAll(std::string* text, const std::string& from,
                const std::string& to) {
  for (size_t at; (at = text->find(from)) != std::string::npos;) {
    text->replace(at, from.size(), to);
  }
}

// The system calls a step's call stands for.
std::string CallsOf(const std::string& call) {
  if (call == "rename") return "rename,renameat,renameat2";
  if (call == "unlink") return "unlink,unlinkat";
  if (call == "clone") return "clone,clone3,vfork,fork";
  return call;
}

class AddStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::CanTrace() || !testing::HaveProgram("zip")) {
      GTEST_SKIP() << "strace cannot trace here, or zip is missing";
    }
  }

  // A fresh tree: PktDir with three packets for 2:5020/2, and today's
  // bundle with one packet already when `existing`. The shipped ZIP block,
  // with the zip program instead of the built-in engine unless `builtin`.
  void Prepare(bool existing, bool add_many, bool builtin) {
    Shell("rm -rf '" + dir_.Sub("t") + "'");
    for (const std::string& d : {pkt_, dir_.Sub("t/run")}) MakeDirs(d);
    std::string archivers = ReadFile(BUNDOR_SOURCE_DIR "/etc/compress.cfg");
    if (!add_many) ReplaceAll(&archivers, "ADDMANY YES", "ADDMANY NO");
    if (!builtin) ReplaceAll(&archivers, "BUILTIN YES", "BUILTIN NO");
    WriteFile(dir_.Sub("t/compress.cfg"), archivers);
    WriteFile(ctl_, "MAINADDRESS 2:5020/1\nCOMPRESSFILE " +
                        dir_.Sub("t/compress.cfg") + "\nINCOMINGDIR " +
                        dir_.Sub("t/in") + "\nPKTDIR " + pkt_ + "\nLOGFILE " +
                        dir_.Sub("t/bundor.log") + "\nBSOROOT " +
                        dir_.Sub("t/ftn") +
                        "\nDOMAIN fidonet 2 #outbound\nDEFAULTARCHIVER ZIP\n"
                        "DEFAULTFLAVOUR NORMAL\nQUIET YES\n");
    made_.clear();
    if (existing) {
      AddPacket("00000000.pkt");
      ASSERT_EQ(Pack().exit_code, 0);
    }
    for (const char* name : {"0000000a.pkt", "0000000b.pkt", "0000000c.pkt"}) {
      AddPacket(name);
    }
  }

  void AddPacket(const std::string& name) {
    const std::string body = "packet " + std::to_string(made_.size()) + ";";
    WriteFile(pkt_ + name, MakePacket(2, 5020, 2, 0, body));
    made_[body] = 0;
  }

  testing::RunResult Pack(const std::vector<std::string>& before = {}) {
    std::vector<std::string> argv = before;
    argv.push_back(testing::BundorBinary());
    argv.push_back("-C" + ctl_);
    argv.push_back("PACK");
    return testing::RunProgram(argv, dir_.Sub("t/run"));
  }

  // The call's name and number (counted per name, from 1) of the first
  // call of a traced plain run whose line holds the step's text.
  bool FindCall(const Step& step, std::string* call, int* when) {
    const std::string trace = dir_.Sub("trace");
    Pack({"strace", "-qq", "-y", "-s", "4096", "-o", trace, "-e",
          "trace=" + CallsOf(step.call)});
    std::map<std::string, int> seen;
    for (const std::string& line : testing::FileLines(trace)) {
      const std::string name = line.substr(0, line.find('('));
      const int n = ++seen[name];
      if (line.find(step.text) != std::string::npos) {
        *call = name;
        *when = n;
        return true;
      }
    }
    return false;
  }

  // The strace words that hit the step in a run prepared as the traced one.
  std::vector<std::string> Hit(const Step& step) {
    if (step.on_flow) {
      return {"strace", "-qq", "-o", "/dev/null", "-P", flow_, "-e",
              "inject=" + CallsOf(step.call) + ":" + step.action};
    }
    std::string call;
    int when = 0;
    if (!FindCall(step, &call, &when)) return {};
    return {"strace", "-qq", "-o", "/dev/null", "-e",
            "inject=" + call + ":" + step.action + ":when=" +
                std::to_string(when)};
  }

  // Every packet's body and how many listed bundles hold it; unlisted day
  // bundles and hidden leftovers are counted in `stray`.
  std::map<std::string, int> Count(std::vector<std::string>* stray) {
    std::map<std::string, int> held = made_;
    const std::string outbound = dir_.Sub("t/ftn/outbound/");
    const std::vector<std::string> listed =
        testing::ListedBundles(outbound + "139c0002.flo");
    for (const std::string& bundle : listed) {
      for (const std::string& packet : testing::BundleContents(
               "unzip -o -j -qq @B@", bundle, dir_.Sub("x"))) {
        ++held[packet.substr(packet.find("packet "))];
      }
    }
    for (const std::string& name : ListDir(outbound)) {
      const bool is_listed =
          std::find(listed.begin(), listed.end(), outbound + name) !=
          listed.end();
      if (name[0] == '.' || (!is_listed && name != "139c0002.flo")) {
        stray->push_back(name);
      }
    }
    return held;
  }

  // One run stopped at the step, then a plain run; every packet is counted.
  void Stop(const Step& step, bool existing, bool add_many, bool builtin);

  testing::ScopedTempDir dir_;
  const std::string pkt_ = dir_.Sub("t/pkt/");
  const std::string ctl_ = dir_.Sub("t/bundor.ctl");
  const std::string flow_ = dir_.Sub("t/ftn/outbound/139c0002.flo");
  std::map<std::string, int> made_;  // body -> 0
};

// The built-in engine adds all of a bundle's packets at once, so ADDMANY
// makes no difference to it.
TEST_F(AddStepTest, EveryPacketOnceInAListedBundleWhereverTheAddStops) {
  for (bool builtin : {false, true})
    for (const Step& step : kSteps)
      for (bool existing : {false, true})
        for (bool add_many : {false, true}) {
          if (!StepFor(step, builtin) || (existing && step.new_only) ||
              (builtin && !add_many)) {
            continue;
          }
          Stop(step, existing, add_many, builtin);
        }
}

void AddStepTest::Stop(const Step& step, bool existing, bool add_many,
                       bool builtin) {
  SCOPED_TRACE(std::string(step.name) +
               (existing ? ", existing bundle" : ", new bundle") +
               (add_many ? ", ADDMANY" : "") +
               (builtin ? ", built-in engine" : ""));
  Prepare(existing, add_many, builtin);
  const std::vector<std::string> hit = Hit(step);
  ASSERT_FALSE(hit.empty()) << "no " << step.call << " with " << step.text;
  Prepare(existing, add_many, builtin);
  const testing::RunResult stopped = Pack(hit);
  if (std::string(step.action) == "signal=SIGKILL") {
    EXPECT_NE(stopped.exit_code, 0) << "not killed";
  }
  const testing::RunResult plain = Pack();
  EXPECT_EQ(plain.exit_code, 0) << plain.out;
  EXPECT_EQ(ListDir(pkt_), std::vector<std::string>{}) << plain.out;
  std::vector<std::string> stray;
  for (const auto& packet : Count(&stray)) {
    EXPECT_EQ(packet.second, 1) << packet.first << "\n"
                                << stopped.out << plain.out;
  }
  EXPECT_EQ(stray, std::vector<std::string>{}) << stopped.out << plain.out;
}

}  // namespace
}  // namespace bundor
