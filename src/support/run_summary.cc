/*
 * Summaries form a stack through outer_: each new one becomes Current and its destructor restores
 * the one it replaced, so they must end in the reverse order they began. Failures in Line are
 * trouble counted since construction.
 */
#include "support/run_summary.h"

#include "support/console.h"

namespace bundor {

namespace {

RunSummary* g_current = nullptr;

}  // namespace

RunSummary::RunSummary(const std::string& command)
    : command_(command),
      start_(std::chrono::steady_clock::now()),
      trouble_at_start_(TroubleCount()),
      outer_(g_current) {
  g_current = this;
}

RunSummary::~RunSummary() { g_current = outer_; }

RunSummary* RunSummary::Current() { return g_current; }

void RunSummary::AddPackets(int64_t count, int64_t bytes) {
  packets_ += count;
  bytes_ += bytes;
}

std::string RunSummary::Line(bool with_nodes) const {
  // Truncated to whole seconds, so a run under one second reports 0.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::now() - start_)
                           .count();
  // Bundles and nodes are counted from sets, so a name added twice counts once.
  std::string line = command_ + " summary: packets " +
                     std::to_string(packets_) + ", bundles " +
                     std::to_string(bundles_.size()) + ", bytes " +
                     std::to_string(bytes_);
  if (with_nodes) line += ", nodes " + std::to_string(nodes_.size());
  return line + ", failures " +
         std::to_string(TroubleCount() - trouble_at_start_) + ", seconds " +
         std::to_string(seconds);
}

}  // namespace bundor
