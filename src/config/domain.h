// The small records and enumerations of the configuration that the
// commands share; the outbound's own ones come from below.
#ifndef BUNDOR_CONFIG_DOMAIN_H_
#define BUNDOR_CONFIG_DOMAIN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outbound/outbound_address.h"

namespace bundor {

enum class SentBehavior : uint8_t { kKill = 1, kTruncate = 2 };

// One DOMAIN definition.
struct Domain {
  std::string Name;
  std::optional<std::string> Outbound;  // the #name; none when absent/empty
  std::vector<int32_t> Zones;           // in the order written
  int32_t MainZone = 0;                 // first zone, or 0 with NOMAINZONE
  bool NoMainZone = false;
};

}  // namespace bundor

#endif  // BUNDOR_CONFIG_DOMAIN_H_
