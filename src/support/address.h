// FTN addresses zone:net/node.point.
#ifndef BUNDOR_SUPPORT_ADDRESS_H_
#define BUNDOR_SUPPORT_ADDRESS_H_

#include <cstdint>
#include <string>

namespace bundor {

struct FtnAddress {
  int16_t Zone = 0;
  int16_t Net = 0;
  int16_t Node = 0;
  int16_t Point = 0;
};

// Parses an address over the default in *address: only the parts the text
// gives are overwritten. False (and *address unchanged) when the text is
// rejected.
bool ParseAddress(const std::string& text, FtnAddress* address);

// zone:net/node, or zone:net/node.point when the point is not 0.
std::string FormatAddress(const FtnAddress& address);

// -1, 0 or +1, comparing zone, net, node and point as signed numbers.
int CompareAddresses(const FtnAddress& a, const FtnAddress& b);

// True when all four parts are 0 (the address is not set).
bool IsNullAddress(const FtnAddress& address);

inline bool operator==(const FtnAddress& a, const FtnAddress& b) {
  return CompareAddresses(a, b) == 0;
}
inline bool operator<(const FtnAddress& a, const FtnAddress& b) {
  return CompareAddresses(a, b) < 0;
}

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_ADDRESS_H_
