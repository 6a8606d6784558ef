// The 8-character bodies of bundle names in the three name formats.
#ifndef BUNDOR_OUTBOUND_BUNDLE_NAME_H_
#define BUNDOR_OUTBOUND_BUNDLE_NAME_H_

#include <string>

#include "outbound/outbound_address.h"
#include "support/address.h"

namespace bundor {

// HexLong of the CRC-32 of "<own>@<own domain>~<dest>@<dest domain>", the
// addresses in 3D or 4D form: fixed for a pair of addresses.
std::string CrcNameBody(const DomainAddress& own,
                        const DomainAddress& destination);

// Four hexadecimal digits each of two 16-bit address differences:
// net and node between nodes, "0000" and the point from a node to a point,
// node and point from a point.
std::string SquishNameBody(const FtnAddress& own,
                           const FtnAddress& destination);

// The body in the format: CRC, TIME (UniqueTimeName) or SQUISH.
std::string NameBody(NameFormat format, const DomainAddress& own,
                     const DomainAddress& destination);

}  // namespace bundor

#endif  // BUNDOR_OUTBOUND_BUNDLE_NAME_H_
