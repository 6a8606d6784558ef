#include "support/address.h"

#include "support/numbers.h"
#include "support/text.h"

namespace bundor {

namespace {

constexpr char kAddressCharacters[] = "-./0123456789:";

int16_t LowSixteenBits(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

// A part of an address: word n of the text read as a number. A missing or
// malformed word gives 0 (the parse result is deliberately not looked at),
// and only the low 16 bits are kept.
int16_t AddressPart(int n, const std::string& text,
                    const std::string& delimiters) {
  int32_t value = 0;
  ParseInt(ExtractWord(n, text, delimiters), &value);
  return LowSixteenBits(value);
}

// Returns the text that names the address: without a leading "/" and
// without a domain after "@".
std::string AddressText(const std::string& text) {
  std::string result = text;
  if (!result.empty() && result[0] == '/') result.erase(0, 1);
  size_t at = result.find('@');
  if (at != std::string::npos) result.erase(at);
  return result;
}

// Forms accepted:
//   zone:net/node[.point]   all four parts
//   zone:net                accepted, nothing changes
//   net/node[.point]        net, node and point
//   .point                  point only
//   node[.point]            node and point
void ApplyAddressForm(const std::string& text, FtnAddress* address) {
  bool has_colon = text.find(':') != std::string::npos;
  bool has_slash = text.find('/') != std::string::npos;
  if (has_colon && has_slash) {
    address->Zone = AddressPart(1, text, ":/.");
    address->Net = AddressPart(2, text, ":/.");
    address->Node = AddressPart(3, text, ":/.");
    address->Point = AddressPart(4, text, ":/.");
  } else if (has_colon) {
    return;
  } else if (has_slash) {
    address->Net = AddressPart(1, text, "/");
    address->Node = AddressPart(2, text, "./");
    address->Point = AddressPart(3, text, "./");
  } else if (text[0] == '.') {
    int32_t value = 0;
    ParseInt(text.substr(1), &value);
    address->Point = LowSixteenBits(value);
  } else {
    address->Node = AddressPart(1, text, ".");
    address->Point = AddressPart(2, text, ".");
  }
}

}  // namespace

bool ParseAddress(const std::string& text, FtnAddress* address) {
  if (text.empty()) return false;
  std::string address_text = AddressText(text);
  if (address_text.empty()) return false;
  if (address_text.find_first_not_of(kAddressCharacters) != std::string::npos) {
    return false;
  }
  ApplyAddressForm(address_text, address);
  return true;
}

std::string FormatAddress(const FtnAddress& address) {
  std::string result = IntToText(address.Zone) + ":" + IntToText(address.Net) +
                       "/" + IntToText(address.Node);
  if (address.Point != 0) result += "." + IntToText(address.Point);
  return result;
}

int CompareAddresses(const FtnAddress& a, const FtnAddress& b) {
  const int16_t left[] = {a.Zone, a.Net, a.Node, a.Point};
  const int16_t right[] = {b.Zone, b.Net, b.Node, b.Point};
  for (int i = 0; i < 4; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

bool IsNullAddress(const FtnAddress& address) {
  return address.Zone == 0 && address.Net == 0 && address.Node == 0 &&
         address.Point == 0;
}

}  // namespace bundor
