#include "pack/stopped_runs.h"

#include <vector>

#include "config/config.h"
#include "outbound/outbound_area.h"
#include "outbound/outbounds.h"
#include "pack/bundle_update.h"
#include "pack/stopped_adds.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

constexpr char kDefaultOutboundName[] = "OUTBOUND";

std::string LogFileOf(const Config& config) {
  return config.LogFile.value_or("");
}

// The subdirectories of `directory` (with trailing separators) whose upper
// case names pass `wanted`.
template <typename Wanted>
std::vector<std::string> Subdirectories(const std::string& directory,
                                        Wanted wanted) {
  std::vector<std::string> found;
  DirSearch search;
  DirEntry entry;
  for (int rc = search.First(AddBackslash(directory) + "*.*", kAllEntriesMask,
                             &entry);
       rc == 0; rc = search.Next(&entry)) {
    if ((entry.attributes & kAttrDirectory) != 0 && entry.name != "." &&
        entry.name != ".." && wanted(UpperString(entry.name))) {
      found.push_back(AddBackslash(AddBackslash(directory) + entry.name));
    }
  }
  return found;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The upper-case outbound directory names of the domains: a zone directory
// is one of them, alone or with a zone suffix.
std::set<std::string> OutboundNames(const Config& config) {
  std::set<std::string> names = {kDefaultOutboundName};
  for (const auto& domain : config.Domains) {
    if (domain->Outbound) names.insert(UpperString(*domain->Outbound));
  }
  return names;
}

// The BSO zone directories below the root and their point directories.
std::vector<std::string> BsoDirectories(const Config& config,
                                        const std::string& root) {
  const std::set<std::string> names = OutboundNames(config);
  std::vector<std::string> dirs =
      Subdirectories(root, [&names](const std::string& name) {
        for (const std::string& outbound : names) {
          if (name == outbound || StartsWith(name, outbound + ".")) return true;
        }
        return false;
      });
  const size_t zones = dirs.size();
  for (size_t i = 0; i < zones; ++i) {
    for (const std::string& point :
         Subdirectories(dirs[i], [](const std::string& name) {
           return name.size() > 4 && name.substr(name.size() - 4) == ".PNT";
         })) {
      dirs.push_back(point);
    }
  }
  return dirs;
}

// Every directory of the outbounds in which the packer leaves files.
std::vector<std::string> OutboundDirectories(const Config& config,
                                             const Outbounds& outbounds) {
  // Boxes first: the records of adds in a box are finished before the
  // flags of their nodes go.
  std::vector<std::string> dirs;
  const OutboundArea* current = outbounds.Current();
  if (current != nullptr && (current->Capabilities() & kCapBusyFlags) == 0) {
    dirs = Subdirectories(current->Root(),
                          [](const std::string&) { return true; });
  }
  if (const OutboundArea* bso = outbounds.Of(OutboundMode::kBso)) {
    for (const std::string& zone : BsoDirectories(config, bso->Root())) {
      dirs.push_back(zone);
    }
  }
  if (const OutboundArea* lbso = outbounds.Of(OutboundMode::kLbso)) {
    dirs.push_back(AddBackslash(lbso->Root()));
  }
  return dirs;
}

// Finishes the adds that stopped runs recorded in the directory; false
// when another run is finishing one just now.
bool FinishAdds(const Config& config, const std::string& directory,
                bool own_too, Sweep* sweep) {
  StoppedAdds adds = FinishStoppedAdds(directory, own_too);
  for (const AddLogLine& line : adds.lines) {
    if (line.mark == kMarkError) {
      LogTrouble(LogFileOf(config), line.mark, line.text);
    } else {
      LogLine(LogFileOf(config), line.mark, line.text);
    }
  }
  sweep->held_packets.insert(adds.held.begin(), adds.held.end());
  return !adds.in_hand_elsewhere;
}

void LogStale(const Config& config, const std::vector<StaleFlag>& flags) {
  for (const StaleFlag& stale : flags) {
    LogLine(LogFileOf(config), kMarkError,
            "Removed stale busy flag " + stale.path + " of process " +
                std::to_string(stale.pid) + ", which no longer runs");
  }
}

void RemoveLeftovers(const Config& config, const std::string& directory) {
  for (const std::string& path : RemoveLeftoversOfStoppedRuns(directory)) {
    LogLine(LogFileOf(config), kMarkPack,
            "Removed " + path + ", left by a stopped run");
  }
}

}  // namespace

void SweepStoppedRuns(const Config& config, Outbounds* outbounds,
                      Sweep* sweep) {
  for (const std::string& directory : OutboundDirectories(config, *outbounds)) {
    if (!sweep->directories.insert(directory).second) continue;
    // A run that has not begun to add finishes its own records too: they
    // are of an earlier process of its id, or of its own earlier PACK.
    (void)FinishAdds(config, directory, /*own_too=*/true, sweep);
    LogStale(config, outbounds->RemoveStaleBusyFlagsIn(directory));
    RemoveLeftovers(config, directory);
  }
}

bool SweepForDestination(const Config& config, Outbounds* outbounds,
                         const Destination& d, Sweep* sweep) {
  const std::string directory = AddBackslash(outbounds->Current()->DirectoryFor(
      d.DomainAddress, config.EffectiveFlavour(d)));
  const bool fresh = sweep->directories.insert(directory).second;
  // The records go before the flag: while a dead run's flag stands, no run
  // adds its packets again.
  if (fresh && !FinishAdds(config, directory, /*own_too=*/false, sweep)) {
    return false;
  }
  LogStale(config, outbounds->RemoveStaleBusyFlags(d.DomainAddress));
  if (fresh) RemoveLeftovers(config, directory);
  return true;
}

}  // namespace bundor
