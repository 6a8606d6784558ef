// The last line of a PACK or UNPACK that had work: what it did, in numbers,
// for the sysop reading the log and for scripts that grep it.
#ifndef BUNDOR_SUPPORT_RUN_SUMMARY_H_
#define BUNDOR_SUPPORT_RUN_SUMMARY_H_

#include <chrono>
#include <cstdint>
#include <string>

namespace bundor {

class RunSummary {
 public:
  // Starts the clock and the count of trouble (support/console.h) of the
  // run of `command` ("PACK" or "UNPACK").
  explicit RunSummary(const std::string& command);

  // Counts packets packed or delivered, with their bytes.
  void AddPackets(int64_t count, int64_t bytes);
  void AddBundles(int64_t count) { bundles_ += count; }
  void AddNodes(int64_t count) { nodes_ += count; }

  // "<command> summary: packets P, bundles B, bytes N, nodes D, failures F,
  // seconds S"; the nodes only where `with_nodes`. The failures are the
  // things asked that were not done since the start (lines of trouble).
  std::string Line(bool with_nodes) const;

 private:
  std::string command_;
  std::chrono::steady_clock::time_point start_;
  int trouble_at_start_;
  int64_t packets_ = 0;
  int64_t bundles_ = 0;
  int64_t bytes_ = 0;
  int64_t nodes_ = 0;
};

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_RUN_SUMMARY_H_
