/*
 * Builds the 8-character bundle name bodies, chosen by NameBody. The body is either a CRC-32 of
 * both full addresses with their domains, hexadecimal differences of address parts, or a
 * time-based name.
 */
#include "outbound/bundle_name.h"

#include <cstdint>

#include "support/clock.h"
#include "support/numbers.h"

namespace bundor {

namespace {

// The difference of two address parts in 16 bits, negative ones in two's
// complement.
std::string HexDifference(int16_t own, int16_t destination) {
  // The int difference is cut to 16 bits: 1 minus 2 is -1, giving FFFF, and -32768 minus 32767
  // wraps to 0001.
  return HexWord(static_cast<uint16_t>(own - destination));
}

}  // namespace

std::string CrcNameBody(const DomainAddress& own,
                        const DomainAddress& destination) {
  const std::string text = FormatAddress(own.Address) + "@" + own.DomainName +
                           "~" + FormatAddress(destination.Address) + "@" +
                           destination.DomainName;
  return HexLong(Crc32Text(text));
}

std::string SquishNameBody(const FtnAddress& own,
                           const FtnAddress& destination) {
  if (own.Point != 0) {
    return HexDifference(own.Node, destination.Node) +
           HexDifference(own.Point, destination.Point);
  }
  // Here own is a node, so own.Point is 0; a destination point of 5 gives 0 minus 5, which is
  // FFFB.
  if (destination.Point != 0) {
    return "0000" + HexDifference(own.Point, destination.Point);
  }
  return HexDifference(own.Net, destination.Net) +
         HexDifference(own.Node, destination.Node);
}

std::string NameBody(NameFormat format, const DomainAddress& own,
                     const DomainAddress& destination) {
  switch (format) {
    case NameFormat::kTime:
      return UniqueTimeName();
    case NameFormat::kSquish:
      return SquishNameBody(own.Address, destination.Address);
    case NameFormat::kCrc:
      // kCrc, and any value outside the listed cases, ends at the CRC body.
      break;
  }
  return CrcNameBody(own, destination);
}

}  // namespace bundor
