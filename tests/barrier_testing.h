// Helpers of the tests of the durable barriers that PACK and UNPACK share
// among many destinations or bundles: the sync calls of a traced run, and
// the strace words that kill or fail each barrier in turn.
#ifndef BUNDOR_TESTS_BARRIER_TESTING_H_
#define BUNDOR_TESTS_BARRIER_TESTING_H_

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/test_util.h"

namespace bundor {
namespace testing {

// Runs the program with these words in front of it.
using TracedRun = std::function<RunResult(const std::vector<std::string>&)>;

// The sync calls of every process of a run, in order, traced into `trace`.
inline std::vector<std::string> SyncCalls(const TracedRun& run,
                                          const std::string& trace) {
  EXPECT_EQ(run({"strace", "-f", "-qq", "-y", "-o", trace, "-e",
                 "trace=syncfs,fsync,fdatasync,sync"})
                .exit_code,
            0);
  return FileLines(trace);
}

// Fewer syncs than `items`, and every one a barrier of its own (syncfs),
// none an fsync of one file.
inline void ExpectSharedBarriers(const std::vector<std::string>& syncs,
                                 size_t items) {
  std::string text;
  for (const std::string& line : syncs) text += line + "\n";
  EXPECT_GE(syncs.size(), 2u) << text;
  EXPECT_LT(syncs.size(), items) << text;
  for (const std::string& line : syncs) {
    EXPECT_EQ(line.find("fsync"), std::string::npos) << text;
  }
}

// Calls `stop` with the strace words that kill the run at, or fail, the
// barrier number `when`, for each of the `barriers` and each action; the
// action's name says whether the run was killed.
inline void ForEachStoppedBarrier(
    size_t barriers,
    const std::function<void(const std::vector<std::string>& words,
                             bool killed)>& stop) {
  for (const char* action : {"signal=SIGKILL", "error=EIO", "error=ENOSPC"}) {
    for (size_t when = 1; when <= barriers; ++when) {
      SCOPED_TRACE(std::string(action) + " at barrier " + std::to_string(when));
      stop({"strace", "-qq", "-o", "/dev/null", "-e",
            "inject=syncfs:" + std::string(action) +
                ":when=" + std::to_string(when)},
           std::string(action) == "signal=SIGKILL");
    }
  }
}

// Each packet's text found exactly once (`at_least`: once or more).
inline void ExpectEachOnce(const std::map<std::string, int>& found,
                           const std::string& context, bool at_least = false) {
  for (const auto& packet : found) {
    if (at_least) {
      EXPECT_GE(packet.second, 1) << packet.first << " lost\n" << context;
    } else {
      EXPECT_EQ(packet.second, 1) << packet.first << "\n" << context;
    }
  }
}

}  // namespace testing
}  // namespace bundor

#endif  // BUNDOR_TESTS_BARRIER_TESTING_H_
