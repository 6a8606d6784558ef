// The last line of a PACK or UNPACK that had work: what it did, in numbers,
// for the sysop reading the log and for scripts that grep it.
#ifndef BUNDOR_SUPPORT_RUN_SUMMARY_H_
#define BUNDOR_SUPPORT_RUN_SUMMARY_H_

#include <chrono>
#include <cstdint>
#include <set>
#include <string>

namespace bundor {

class RunSummary {
 public:
  // Starts the clock and the count of trouble (support/console.h) of the
  // run of `command` ("PACK" or "UNPACK").
  // It is the run's current summary (Current) until it goes.
  explicit RunSummary(const std::string& command);
  ~RunSummary();
  RunSummary(const RunSummary&) = delete;
  RunSummary& operator=(const RunSummary&) = delete;

  // The summary of the run in progress; nullptr outside PACK and UNPACK.
  static RunSummary* Current();

  // Counts packets packed or delivered, with their bytes, and the bundles
  // and nodes they went into or came from (each once).
  void AddPackets(int64_t count, int64_t bytes);
  void AddBundle(const std::string& bundle) { bundles_.insert(bundle); }
  void AddNode(const std::string& node) { nodes_.insert(node); }

  // "<command> summary: packets P, bundles B, bytes N, nodes D, failures F,
  // seconds S"; the nodes only where `with_nodes`. The failures are the
  // things asked that were not done since the start (lines of trouble).
  std::string Line(bool with_nodes) const;

 private:
  std::string command_;
  std::chrono::steady_clock::time_point start_;
  int trouble_at_start_;
  RunSummary* outer_;
  int64_t packets_ = 0;
  int64_t bytes_ = 0;
  std::set<std::string> bundles_;
  std::set<std::string> nodes_;
};

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_RUN_SUMMARY_H_
