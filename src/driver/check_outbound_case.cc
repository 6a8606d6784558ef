/*
 * Finds the zone and point directories of the BSO outbound whose names match what PACK builds
 * except for letter case. MiscasedOutboundDirectories goes on only when a BSO outbound exists and
 * names its files in lower case. It then lists the subdirectories of the outbound root, and
 * BuiltZoneName maps each one to its built name from the configured outbound names, skipping any
 * that is not a zone directory. A zone directory is reported when its name on disk differs from
 * that built name. Every zone directory's point subdirectories are then scanned by
 * AddMiscasedPoints, and the results are full paths in scan order.
 */
#include "driver/check_outbound_case.h"

#include "config/config.h"
#include "driver/status_names.h"
#include "outbound/bso_area.h"
#include "outbound/outbounds.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

// The names of the subdirectories in `directory`.
std::vector<std::string> Subdirectories(const std::string& directory) {
  std::vector<std::string> names;
  for (const DirEntry& entry : DirectoryEntries(directory)) {
    if ((entry.attributes & kAttrDirectory) != 0) names.push_back(entry.name);
  }
  return names;
}

bool IsHexText(const std::string& text) {
  for (char c : text) {
    const char up = UpCaseChar(c);
    if (!((up >= '0' && up <= '9') || (up >= 'A' && up <= 'F'))) return false;
  }
  // The loop lets an empty string through, so emptiness is refused here: "" never counts as
  // hexadecimal.
  return !text.empty();
}

// The name PACK builds for the zone directory `name` on disk: an outbound
// name, alone or with "." and three hexadecimal digits in lower case. ""
// when `name` is no zone directory.
std::string BuiltZoneName(const std::string& name,
                          const std::vector<OutboundName>& outbound_names) {
  const std::string upper = UpperString(name);
  for (const OutboundName& entry : outbound_names) {
    const std::string& outbound = entry.first;
    // A bare outbound name that matches without regard to case gives back the configured spelling,
    // so "Outbound" on disk against "outbound" is later reported because the two differ.
    if (upper == UpperString(outbound)) return outbound;
    const std::string prefix = UpperString(outbound) + ".";
    // The suffix must be exactly three hex digits after the dot. For "OUTBOUND.00A" against
    // "outbound", the prefix is 9 characters and the name is 12, and "00A" is hex, so the result
    // is "outbound.00a". The first entry of outbound_names that matches wins.
    if (upper.size() == prefix.size() + 3 && upper.rfind(prefix, 0) == 0 &&
        IsHexText(upper.substr(prefix.size()))) {
      return outbound + "." + LowerString(name.substr(prefix.size()));
    }
  }
  return "";
}

bool IsPointDirectoryName(const std::string& name) {
  // Eight hex digits and ".PNT" in any case, 12 characters in all, as in "139C0001.PNT".
  return name.size() == 12 && IsHexText(name.substr(0, 8)) &&
         UpperString(name.substr(8)) == ".PNT";
}

void AddMiscasedPoints(const std::string& zone_dir,
                       std::vector<std::string>* found) {
  for (const std::string& name : Subdirectories(zone_dir)) {
    // A point name is miscased when it differs from its own lower-case form, that is, when it
    // holds any upper-case letter.
    if (IsPointDirectoryName(name) && name != LowerString(name)) {
      found->push_back(AddBackslash(zone_dir) + name);
    }
  }
}

}  // namespace

std::vector<std::string> MiscasedOutboundDirectories(
    const Config& config, const Outbounds& outbounds) {
  std::vector<std::string> found;
  const auto* bso =
      dynamic_cast<const BsoArea*>(outbounds.Of(OutboundMode::kBso));
  // With no BSO area, or with upper-case names, the list stays empty.
  if (bso == nullptr || bso->LetterCase() != BsoLetterCase::kLower) {
    return found;
  }
  const std::vector<OutboundName> outbound_names = BsoOutboundNames(config);
  for (const std::string& name : Subdirectories(bso->Root())) {
    const std::string built = BuiltZoneName(name, outbound_names);
    if (built.empty()) continue;
    const std::string zone_dir = AddBackslash(bso->Root()) + name;
    // The zone directory itself is reported only on a mismatch, but its points are scanned in
    // every zone directory, whether it is correctly cased or not.
    if (name != built) found.push_back(zone_dir);
    AddMiscasedPoints(zone_dir, &found);
  }
  return found;
}

}  // namespace bundor
