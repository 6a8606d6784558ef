// The flavours, name formats and domain-qualified addresses by which the
// outbound names its directories, flow files and bundles. The configuration
// builds them; the outbound objects only read them.
#ifndef BUNDOR_OUTBOUND_OUTBOUND_ADDRESS_H_
#define BUNDOR_OUTBOUND_OUTBOUND_ADDRESS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "support/address.h"
#include "support/build.h"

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

// An address with what the outbound naming needs of its domain.
struct DomainAddress {
  FtnAddress Address;
  std::string DomainName = "fidonet";     // at most 40 characters
  std::string OutboundName = "outbound";  // at most 40 characters
  int32_t MainZone = 2;
};

// The configured outbound roots by the value of OutboundMode; empty where
// none is.
using OutboundRoots = std::array<std::optional<std::string>, kModeCount>;

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_OUTBOUND_ADDRESS_H_
