// Which flags count as busy and which are stale, with real processes: only
// a flag that the packer wrote on this machine, whose process has died, is
// removed; every other flag keeps its destination busy.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "outbound/bso_area.h"
#include "outbound/busy_flags.h"
#include "outbound/lbso_area.h"
#include "outbound/outbound_testing.h"
#include "support/platform/platform.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::Exists;
using testing::MakeDomainAddress;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// Builds the content the packer writes: the process id, a line end, then "bundor" and the host
// name ended by "\n". For example, id 42 on host "h" gives "42\nbundor h\n".
std::string PackerFlag(int64_t pid, const std::string& host) {
  return std::to_string(pid) + "\nbundor " + host + "\n";
}

TEST(StaleFlagTest, WhatCountsAsBusy) {
  // Three ids for the cases: one the test helpers give as belonging to no running process, the
  // parent's, which exists while the test runs, and this process's own.
  const int64_t dead = testing::DeadProcessId();
  const int64_t alive = getppid();
  const int64_t self = CurrentProcessId();
  const std::string host = HostName();
  // The ifcico form right-aligns the id in at least ten characters. The 32-byte buffer holds any
  // long long with its sign and line end.
  char ifcico[32];
  std::snprintf(ifcico, sizeof ifcico, "%10lld\n",
                static_cast<long long>(dead));
  // Both names belong to node 2:5020/1.0 built below. In the BSO name, "139c" and "0001" are net
  // 5020 and node 1 in four hex digits each.
  const std::string bsy = "outbound/139c0001.bsy";
  const std::string lbso = "fidonet.2.5020.1.0.Busy";
  const struct {
    const char* what;
    std::string flag;  // under the root of the outbound
    std::string content;
    int64_t stale;  // the process named when removed; 0: busy
  } cases[] = {
      {"empty flag: no process id", bsy, "", 0},
      {"text without a process id", bsy, "busy\n", 0},
      {"binkd's flag, process gone", bsy, std::to_string(dead) + "\n", 0},
      {"ifcico's flag, process gone", bsy, ifcico, 0},
      {"packer on another machine", bsy, PackerFlag(dead, host + "-2"), 0},
      {"another program on this machine", bsy,
       std::to_string(dead) + "\nbinkd " + host + "\n", 0},
      {"packer here, process alive", bsy, PackerFlag(alive, host), 0},
      {"packer here, more than it writes", bsy, PackerFlag(dead, host) + "x\n",
       0},
      {"packer here, process gone", bsy, PackerFlag(dead, host), dead},
      {"this process's id, from an earlier process", bsy,
       PackerFlag(self, host), self},
      {"packer here, process gone, another case", "outbound/139C0001.BSY",
       PackerFlag(dead, host), dead},
      {"packer's content in a CSY flag", "outbound/139c0001.csy",
       PackerFlag(dead, host), 0},
      {"LBSO: packer here, process alive", lbso, PackerFlag(alive, host), 0},
      {"LBSO: packer on another machine", lbso, PackerFlag(dead, "x"), 0},
      {"LBSO: packer here, process gone", lbso, PackerFlag(dead, host), dead},
  };
  const DomainAddress node = MakeDomainAddress(2, 5020, 1, 0);
  for (const auto& c : cases) {
    // A fresh directory per case keeps one case's flag from deciding the next. Both areas share
    // the root "fido".
    ScopedTempDir temp;
    BsoArea bso(temp.Sub("fido"));
    LbsoArea lbso_area(temp.Sub("fido"));
    // Only the LBSO name goes to LbsoArea. The uppercase and CSY cases go through BsoArea.
    FlowFileArea& area = c.flag == lbso ? static_cast<FlowFileArea&>(lbso_area)
                                        : static_cast<FlowFileArea&>(bso);
    const std::string path = temp.Sub("fido/" + c.flag);
    WriteFile(path, c.content);
    // Only the packer's own suffix is examined, so the CSY flag stays and IsBusy still counts it.
    const StaleFlag removed = area.RemoveStaleBusyFlag(node);
    EXPECT_EQ(c.stale, removed.pid) << c.what;
    EXPECT_EQ(c.stale == 0, area.IsBusy(node)) << c.what;
    EXPECT_EQ(c.stale == 0, Exists(path)) << c.what;
    if (c.stale != 0) {
      // The path is the name on disk, so the uppercase case expects "139C0001.BSY" as it was
      // written.
      EXPECT_EQ(path, removed.path) << c.what;
      // The destination is free for this run's own flag.
      EXPECT_EQ(FlagResult::kCreated, area.SetBusyFlag(node, true)) << c.what;
      // The new flag is created under the name as built, lowercase for BSO, even where the stale
      // one was uppercase.
      EXPECT_EQ(
          OwnFlagContent(),
          ReadFile(temp.Sub(c.flag == lbso ? "fido/" + lbso : "fido/" + bsy)))
          << c.what;
    } else {
      // A flag that keeps its destination busy stays unchanged, byte for byte.
      EXPECT_EQ(c.content, ReadFile(path)) << c.what;
    }
  }
}

// A point's flag lives in the point directory and is recovered there.
TEST(StaleFlagTest, PointFlag) {
  ScopedTempDir temp;
  BsoArea area(temp.Sub("fido"));
  const DomainAddress point = MakeDomainAddress(2, 5020, 1, 5);
  const std::string path = temp.Sub("fido/outbound/139c0001.pnt/00000005.bsy");
  const int64_t dead = testing::DeadProcessId();
  WriteFile(path, PackerFlag(dead, HostName()));
  // The node's own flag name does not match the point's flag, so nothing is removed and the pid is
  // 0.
  EXPECT_EQ(0, area.RemoveStaleBusyFlag(MakeDomainAddress(2, 5020, 1, 0)).pid);
  EXPECT_EQ(dead, area.RemoveStaleBusyFlag(point).pid);
  EXPECT_FALSE(Exists(path));
}

}  // namespace
}  // namespace bundor
