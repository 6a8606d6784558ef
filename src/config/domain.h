// The small records and enumerations that the configuration, the outbound
// objects and the commands share.
#ifndef BUNDOR_CONFIG_DOMAIN_H_
#define BUNDOR_CONFIG_DOMAIN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/address.h"

namespace bundor {

// Flavour of a destination; a Destination stores kNotSet (5) when no
// FLAVOUR line named it.
enum class Flavour : uint8_t {
  kImmediate = 0,
  kCrash = 1,
  kDirect = 2,
  kNormal = 3,
  kHold = 4,
  kNotSet = 5,
};
constexpr int kFlavourCount = 5;  // the real flavours, kImmediate..kHold

enum class NameFormat : uint8_t { kCrc = 0, kTime = 1, kSquish = 2 };

enum class SentBehavior : uint8_t { kKill = 1, kTruncate = 2 };

// One DOMAIN definition.
struct Domain {
  std::string Name;
  std::optional<std::string> Outbound;  // the #name; none when absent/empty
  std::vector<int32_t> Zones;           // in the order written
  int32_t MainZone = 0;                 // first zone, or 0 with NOMAINZONE
  bool NoMainZone = false;
};

// An address with what the outbound naming needs of its domain.
struct DomainAddress {
  FtnAddress Address;
  std::string DomainName = "fidonet";     // at most 40 characters
  std::string OutboundName = "outbound";  // at most 40 characters
  int32_t MainZone = 2;
};

}  // namespace bundor

#endif  // BUNDOR_CONFIG_DOMAIN_H_
